#include <ostra/network/thunderbolt.h>

#include "core/ini_engine.h"
#include "core/record.h"
#include "core/service.h"
#include "network/nic.h"
#include "network/thunderbolt.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <bit>
#include <cstdio>
#include <cstring>
#include <fmt/core.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

using namespace ostra;
using namespace ostra::tbt;

static_assert(sizeof(TBT_BRIDGE_INFO) == 268);
static_assert(sizeof(TBT_PERSISTENT_IP) == 136);
static_assert(sizeof(TBT_PORT_INFO) == 76);
static_assert(offsetof(TBT_BRIDGE_INFO, ip_type) + offsetof(TBT_PERSISTENT_IP, ip_addr) ==
              offsetof(TBT_BRIDGE_INFO, ip));

namespace {

using Persistent = TBT_PERSISTENT_IP;
constexpr Field<Persistent> type_field{&Persistent::ip_type, bridge_ip_type};
constexpr Field<Persistent> static_address_fields[] = {
    type_field,
    Field<Persistent>::text<&Persistent::ip_addr>(bridge_ip_address),
    Field<Persistent>::text<&Persistent::netmask>(bridge_netmask),
};
/// A bridge's stored address as a static one, and as any other kind, which keeps only its type.
constexpr Fields<Persistent> static_address_record{static_address_fields};
constexpr Field<Persistent> address_type_fields[] = {type_field};
constexpr Fields<Persistent> address_type_record{address_type_fields};

constexpr char avahi_action[] = "/usr/lib/thunderbolt/tbt_avahi_autoipd.action";
constexpr int stop_walk = -1;
constexpr int leave_out = -2;

// Each bridge routes its answers through a table of its own.
constexpr int first_table = 101;
constexpr int rule_priority = 500;

std::optional<std::string> bridge_name(int bridge) {
    if (TBT_Support() != 1 || bridge < 0 || bridge >= TBT_BRIDGE_MAX)
        return std::nullopt;
    return fmt::format("tbtbr{}", bridge);
}

bool bridge_exists(std::string_view name) { return is_folder(net::sysfs_net(name) + "/bridge"); }

std::optional<std::string> existing_bridge(int bridge) {
    auto name = bridge_name(bridge);
    return name && bridge_exists(*name) ? name : std::nullopt;
}

int brctl(const char *action, std::string_view bridge, std::string_view port = {}) {
    std::vector<std::string> words{"/sbin/brctl", action, std::string{bridge}};
    if (!port.empty())
        words.emplace_back(port);
    return do_command(words);
}

// Addresses.

struct Network {
    in_addr_t address; ///< in network order, as the other two
    in_addr_t mask;

    std::string address_text() const { return net::dotted(address); }
    std::string network_text() const {
        return fmt::format("{}/{}", net::dotted(address & mask), std::popcount(ntohl(mask)));
    }
    std::string with_prefix() const {
        return fmt::format("{}/{}", address_text(), std::popcount(ntohl(mask)));
    }
};

std::optional<in_addr_t> parse_address(std::string_view text) {
    in_addr address{};
    if (inet_pton(AF_INET, std::string{text}.c_str(), &address) != 1)
        return std::nullopt;
    return address.s_addr;
}

std::optional<Network> parse_network(std::string_view address, std::string_view mask) {
    const auto parsed_address = parse_address(address), parsed_mask = parse_address(mask);
    if (!parsed_address || !parsed_mask)
        return std::nullopt;
    return Network{*parsed_address, *parsed_mask};
}

/// A request to change an interface.
struct InterfaceRequest : ifreq {
    explicit InterfaceRequest(std::string_view name) : ifreq{} {
        copy_text(ifr_name, name.substr(0, IFNAMSIZ - 1));
    }
    void set_address(sockaddr *field, in_addr_t address) {
        sockaddr_in inet{};
        inet.sin_family = AF_INET;
        inet.sin_addr.s_addr = address;
        std::memcpy(field, &inet, sizeof inet);
    }
};

/// Brings an interface up or down; true when it is so afterwards.
bool switch_interface(int socket, const std::string &name, bool up) {
    auto request = net::ask_interface(socket, SIOCGIFFLAGS, name);
    if (!request)
        return false;
    if (((request->ifr_flags & IFF_UP) != 0) == up)
        return true;
    request->ifr_flags = static_cast<short>(up ? request->ifr_flags | IFF_UP : request->ifr_flags & ~IFF_UP);
    return ioctl(socket, SIOCSIFFLAGS, &*request) == 0;
}

/// Gives a bridge its address and mask and brings it up, tracing what failed.
bool assign(int socket, const std::string &bridge, const Network &network) {
    InterfaceRequest request{bridge};
    request.set_address(&request.ifr_addr, network.address);
    if (ioctl(socket, SIOCSIFADDR, &request) < 0) {
        TBT_TRACE(TBT_TRACE_ERROR, "%s: set ip %s to %s failed\n", "TBT_Bridge_Set_IP",
                  network.address_text().c_str(), bridge.c_str());
        return false;
    }
    request.set_address(&request.ifr_netmask, network.mask);
    if (ioctl(socket, SIOCSIFNETMASK, &request) < 0) {
        TBT_TRACE(TBT_TRACE_ERROR, "%s: set netmask %s to %s failed\n", "TBT_Bridge_Set_IP",
                  net::dotted(network.mask).c_str(), bridge.c_str());
        return false;
    }
    if (!switch_interface(socket, bridge, true)) {
        TBT_TRACE(TBT_TRACE_ERROR, "%s: up %s failed\n", "TBT_Bridge_Set_IP", bridge.c_str());
        return false;
    }
    return true;
}

bool route_answers(int bridge, const std::string &name, const Network &network) {
    const std::string table = std::to_string(first_table + bridge);
    return do_command({"/bin/ip", "rule", "add", "from", network.address_text(), "tab", table, "priority",
                       std::to_string(rule_priority)}) == 0 &&
           do_command({"/bin/ip", "route", "add", network.network_text(), "via", network.address_text(),
                       "dev", name, "tab", table}) == 0 &&
           do_command({"/etc/init.d/avahi.sh", "reload"}) == 0;
}

int set_static(int bridge, const std::string &name, const TBT_PERSISTENT_IP &conf) {
    const auto network = parse_network(field_text(conf.ip_addr), field_text(conf.netmask));
    if (!network)
        return -1;
    const Fd socket = net::interface_socket();
    if (!socket || !assign(socket.get(), name, *network) || !route_answers(bridge, name, *network))
        return -1;
    Daemon{"bcclient"}.signal("-USR1");
    return 0;
}

// Enumerations.

/// Gathers the numbers that an enumeration finds, as its callback allows.
class Gathering {
public:
    Gathering(int *ids, int max, TBT_ENUM_CALLBACK callback, void *context)
        : ids_{ids}, max_{max}, callback_{callback}, context_{context} {}

    /// False when the callback stops the walk.
    bool offer(int number) {
        const int verdict = callback_ ? callback_(number, context_) : 0;
        if (verdict == stop_walk)
            return false;
        if (verdict == leave_out)
            return true;
        if (ids_ && count_ < max_)
            ids_[count_] = number;
        ++count_;
        return true;
    }
    int count() const { return count_; }

private:
    int *ids_;
    int max_;
    TBT_ENUM_CALLBACK callback_;
    void *context_;
    int count_ = 0;
};

std::optional<int> port_id(std::string_view interface) {
    int controller = 0, port = 0;
    if (std::sscanf(std::string{interface}.c_str(), "tbtnet%dp%d", &controller, &port) != 2)
        return std::nullopt;
    return controller * 2 + port;
}

bool gather_ports(int bridge, Gathering &gathering, int max) {
    TBT_TRACE(TBT_TRACE_FLOW, "%s got called, bridge_id = %d\n", "TBT_Port_Enumerate", bridge);
    const auto entries = list_folder(net::sysfs_net(fmt::format("tbtbr{}", bridge)) + "/brif/");
    for (const std::string &entry : entries.value_or(std::vector<std::string>{})) {
        const auto id = entry.starts_with("tbtnet") ? port_id(entry) : std::nullopt;
        if (!id)
            continue;
        TBT_TRACE(TBT_TRACE_FLOW, "%s interface %s found\n", "TBT_Port_Enumerate", entry.c_str());
        TBT_TRACE(TBT_TRACE_FLOW, "%s name = %s count = %d, id_ary_size = %d, port_id = %d\n",
                  "TBT_Port_Enumerate", entry.c_str(), gathering.count(), max, *id);
        if (!gathering.offer(*id))
            return false;
    }
    return true;
}

std::vector<int> all_bridges() {
    std::vector<int> bridges;
    const auto collect = [](int number, void *list) {
        static_cast<std::vector<int> *>(list)->push_back(number);
        return 0;
    };
    TBT_Bridge_Enumerate(nullptr, 0, collect, &bridges);
    return bridges;
}

std::optional<int> lowest_free_bridge() {
    int existing[TBT_BRIDGE_MAX];
    const int count = TBT_Bridge_Enumerate(existing, TBT_BRIDGE_MAX, nullptr, nullptr);
    if (count < 0 || count > TBT_BRIDGE_MAX)
        return std::nullopt;
    std::sort(existing, existing + count);
    int free = 0;
    for (int i = 0; i < count; ++i) {
        TBT_TRACE(TBT_TRACE_FLOW, "%s: %dth beridge id = %d\n", "TBT_Bridge_Create", i, existing[i]);
        if (existing[i] == free)
            ++free;
    }
    return free < TBT_BRIDGE_MAX ? std::optional{free} : std::nullopt;
}

/// The interface of a port, for a bridge that is given by its name; nothing for what is refused.
std::optional<std::string> port_of_named_bridge(const char *function, std::string_view bridge, int port) {
    if (!is_port_number(port) || !is_interface_name(bridge) || !is_folder(net::sysfs_net(bridge) + "/brif/"))
        return std::nullopt;
    auto interface = existing_port(port);
    if (!interface)
        TBT_TRACE(TBT_TRACE_ERROR, "%s: get name error or port %d not exist\n", function, port);
    return interface;
}

} // namespace

int TBT_Bridge_Enumerate(int *ids, int max, TBT_ENUM_CALLBACK callback, void *context) {
    TBT_TRACE(TBT_TRACE_FLOW, "%s got called\n", __func__);
    const auto list = read_file("/proc/net/dev");
    if (!list) {
        TBT_TRACE(TBT_TRACE_ERROR, "%s: open %s failed\n", __func__, "/proc/net/dev");
        return -ENOENT;
    }
    Gathering gathering{ids, max, callback, context};
    const std::vector<std::string_view> lines = split_lines(*list);
    // The first two lines are the table's heading.
    for (size_t i = 2; i < lines.size(); ++i) {
        const auto name = cut(trim_left(lines[i], blanks), ":");
        if (!name || !name->before.starts_with("tbtbr"))
            continue;
        TBT_TRACE(TBT_TRACE_FLOW, "%s: %s found\n", __func__, std::string{name->before}.c_str());
        if (!gathering.offer(leading_int(name->before.substr(5)))) {
            TBT_TRACE(TBT_TRACE_FLOW, "%s: end. ret = %d count = %d\n", __func__, -1, gathering.count());
            return -1;
        }
    }
    TBT_TRACE(TBT_TRACE_FLOW, "%s: end. ret = %d count = %d\n", __func__, 0, gathering.count());
    return gathering.count();
}

int TBT_Port_Enumerate(int bridge, int *ids, int max, TBT_ENUM_CALLBACK callback, void *context) {
    Gathering gathering{ids, max, callback, context};
    const std::vector<int> bridges = bridge < 0 ? all_bridges() : std::vector<int>{bridge};
    for (const int each : bridges)
        if (!gather_ports(each, gathering, max))
            return -1;
    return gathering.count();
}

int TBT_Bridge_Create(const int *id) {
    TBT_TRACE(TBT_TRACE_FLOW, "%s: got called\n", __func__);
    const bool asked = id && *id >= 0 && *id < TBT_BRIDGE_MAX;
    const auto number = asked ? std::optional{*id} : lowest_free_bridge();
    const auto name = number ? bridge_name(*number) : std::nullopt;
    if (!name)
        return -1;
    TBT_TRACE(TBT_TRACE_FLOW, "%s: create bridge of id %d\n", __func__, *number);
    return brctl("addbr", *name) == 0 ? *number : -1;
}

int TBT_Bridge_Destroy(int bridge) {
    TBT_TRACE(TBT_TRACE_FLOW, "%s got called\n", __func__);
    const auto name = bridge_name(bridge);
    if (!name)
        return -1;
    TBT_Bridge_Clear_IP(bridge);
    // The kernel keeps a bridge that is up.
    if (const Fd socket = net::interface_socket())
        switch_interface(socket.get(), *name, false);
    const int status = brctl("delbr", *name);
    TBT_TRACE(TBT_TRACE_FLOW, "%s end\n", __func__);
    return status == 0 ? 0 : -1;
}

int TBT_Bridge_Add_Port(int bridge, int port) {
    if (!is_port_number(port))
        return -1;
    TBT_TRACE(TBT_TRACE_FLOW, "%s got called, bridge_id = %d port_id = %d\n", __func__, bridge, port);
    const auto name = existing_bridge(bridge);
    const auto interface = existing_port(port);
    if (!name || !interface || brctl("addif", *name, *interface) != 0)
        return -1;
    bring_up(*interface, *name);
    return 0;
}

int TBT_Bridge_Remove_Port(int bridge, int port) {
    if (!is_port_number(port))
        return -1;
    TBT_TRACE(TBT_TRACE_FLOW, "%s got called, bridge_id = %d port_id = %d\n", __func__, bridge, port);
    const auto name = existing_bridge(bridge);
    const auto interface = existing_port(port);
    return name && interface && brctl("delif", *name, *interface) == 0 ? 0 : -1;
}

int TBT_Bridge_Add_Port_By_Name(const char *bridge_name, int port) {
    const std::string_view bridge = or_empty(bridge_name);
    const auto interface = port_of_named_bridge(__func__, bridge, port);
    return interface ? brctl("addif", bridge, *interface) : -1;
}

int TBT_Bridge_Remove_Port_By_Name(const char *bridge_name, int port) {
    const std::string_view bridge = or_empty(bridge_name);
    const auto interface = port_of_named_bridge(__func__, bridge, port);
    if (!interface)
        return -1;
    if (!exists(fmt::format("{}/brif/{}", net::sysfs_net(bridge), *interface))) {
        TBT_TRACE(TBT_TRACE_ERROR, "%s: port %d not in br %s\n", __func__, port, bridge_name);
        return -1;
    }
    return brctl("delif", bridge, *interface);
}

int TBT_Bridge_Get_Info(int bridge, TBT_BRIDGE_INFO *info) {
    TBT_TRACE(TBT_TRACE_FLOW, "%s got called\n", __func__);
    if (!info)
        return -1;
    *info = TBT_BRIDGE_INFO{.id = bridge, .mark = 1};
    const auto name = existing_bridge(bridge);
    if (!name)
        return -1;
    copy_text(info->name, *name);
    info->ip_type = std::max(bridge_ip_type.in(*name).get(), 0);
    const Fd socket = net::interface_socket();
    if (!socket)
        return -1;
    const auto live = [&](unsigned long request, char(&field)[64]) {
        const auto answer = net::ask_interface(socket.get(), request, *name);
        copy_text(field, answer ? net::dotted(answer->ifr_addr) : net::none_address);
    };
    live(SIOCGIFADDR, info->ip);
    TBT_TRACE(TBT_TRACE_FLOW, "%s: get ip %s\n", __func__, info->ip);
    live(SIOCGIFNETMASK, info->netmask);
    TBT_TRACE(TBT_TRACE_FLOW, "%s: get netmask %s\n", __func__, info->netmask);
    return 0;
}

int TBT_Bridge_Set_IP(int bridge, const TBT_PERSISTENT_IP *conf) {
    const auto name = bridge_name(bridge);
    if (!name || !conf)
        return -1;
    TBT_Bridge_Clear_IP(bridge);
    if (conf->ip_type == TBT_IP_LINK_LOCAL) {
        if (do_command({"/usr/sbin/avahi-autoipd", "-D", "-t", avahi_action, *name}) != 0)
            return -1;
    } else if (set_static(bridge, *name, *conf) != 0) {
        return -1;
    }
    if (TBT_Bridge_Set_Persistent_IP(bridge, conf) != 0)
        return -1;
    // Peers learn the new address at once. The announcement always leaves through the first bridge.
    if (const auto address = parse_address(field_text(conf->ip_addr)))
        do_command({"/sbin/arping", "-I", first_bridge, "-c", "1", "-q", net::dotted(*address)});
    do_command({"iscsi_util", "--ip_change"});
    return 0;
}

int TBT_Bridge_Clear_IP(int bridge) {
    const auto name = bridge_name(bridge);
    if (!name)
        return 0;
    TBT_PERSISTENT_IP stored{};
    if (TBT_Bridge_Get_Persistent_IP(bridge, &stored) != 0)
        return -1;
    if (stored.ip_type != TBT_IP_STATIC)
        return do_command({"/usr/sbin/avahi-autoipd", "-k", "-t", avahi_action, *name}) == 0 ? 0 : -1;
    const auto network = parse_network(stored.ip_addr, stored.netmask);
    if (!network)
        return -1;
    const std::string table = std::to_string(first_table + bridge);
    bool cleared = do_command({"/bin/ip", "route", "del", network->network_text(), "via",
                               network->address_text(), "dev", *name, "tab", table}) == 0;
    cleared =
        do_command({"/bin/ip", "rule", "del", "from", network->address_text(), "tab", table}) == 0 && cleared;
    cleared = do_command({"/bin/ip", "addr", "del", network->with_prefix(), "dev", *name}) == 0 && cleared;
    return cleared ? 0 : -1;
}

int TBT_Bridge_Set_Persistent_IP(int bridge, const TBT_PERSISTENT_IP *conf) {
    const auto name = bridge_name(bridge);
    if (!name || !conf)
        return -1;
    const bool is_static = conf->ip_type == TBT_IP_STATIC;
    const std::string address{field_text(conf->ip_addr)}, mask{field_text(conf->netmask)};
    if (is_static && !parse_network(address, mask))
        return -1;
    // The bitmap is the engine's own record, written by its own call; the bridge's keys follow in one
    // replacement.
    bool stored = Ini_Conf_Bitmap_Set_Bit(bridge_bitmap.file.c_str(), bridge_bitmap.section.c_str(),
                                          bridge_bitmap.name.c_str(), bridge) == 0;
    const Fields<TBT_PERSISTENT_IP> &record = is_static ? static_address_record : address_type_record;
    stored = record.store(*conf, {.section = *name, .prefix = ""}) && stored;
    return stored ? 0 : -1;
}

int TBT_Bridge_Get_Persistent_IP(int bridge, TBT_PERSISTENT_IP *conf) {
    const auto name = bridge_name(bridge);
    if (!name || !conf)
        return -1;
    conf->ip_type = bridge_ip_type.in(*name).get();
    copy_text(conf->ip_addr, net::engine_value(bridge_ip_address.in(*name)).value_or(net::none_address));
    copy_text(conf->netmask, net::engine_value(bridge_netmask.in(*name)).value_or(net::none_address));
    return 0;
}
