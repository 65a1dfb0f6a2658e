#include <ostra/network/legacy.h>

#include "core/ini_file.h"
#include "core/keys/main_conf.h"
#include "core/record.h"
#include "core/service.h"
#include "network/legacy_data.h"
#include "network/nic.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"
#include "support/thread.h"

#include <algorithm>
#include <cstring>
#include <fmt/core.h>
#include <netdb.h>
#include <netinet/in.h>
#include <ostra/network/bonding.h>
#include <ostra/sharing/smb_service.h>
#include <ostra/system/front_panel.h>
#include <ostra/system/identity.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace ostra;
using namespace ostra::net;

static_assert(sizeof(NETWORK_INTERFACE_CONFIG) == 108);

namespace {

constexpr int port_count = 8;
constexpr Text wins_server = keys::wins_ip.as_text();
/// Keys of a port's section, to be used `in` it.
constexpr Switch uses_dhcp = keys::use_dhcp.as_switch(Default::off, OnWhen::is_true);
constexpr Switch configured = keys::configure.as_switch(Default::on, OnWhen::not_false);

using PortConfig = NETWORK_INTERFACE_CONFIG;
/// The texts of a port's settings, in the order in which they are written.
constexpr Field<PortConfig> port_fields[] = {
    Field<PortConfig>::text<&PortConfig::mac>(keys::mac_address.as_text()),
    Field<PortConfig>::text<&PortConfig::ip>(keys::ip_address.as_text()),
    Field<PortConfig>::text<&PortConfig::netmask>(keys::subnet_mask.as_text()),
    Field<PortConfig>::text<&PortConfig::gateway>(keys::gateway.as_text()),
    Field<PortConfig>::text<&PortConfig::broadcast>(keys::broadcast.as_text()),
};
constexpr Fields<PortConfig> port_record{port_fields};

/// The family of the socket in `legacy_s`; -1 while there is none.
int socket_family = -1;
/// Holds the line that `legacy_token` points into.
char route_line[128];

/// The shared socket and scratch variables belong to one query at a time.
struct QueryTag;
using QueryLock = ProcessLock<QueryTag>;

std::string server_name() {
    char text[257] = "";
    Get_Server_Name(text, sizeof text);
    return text;
}

/// Whether a line of the hosts file gives the name an address: not a comment, and the name a whole word.
bool names_in_hosts_line(std::string_view line, std::string_view host) {
    const auto words = split_words(line.substr(0, line.find('#')));
    return words.size() > 1 && std::find(words.begin() + 1, words.end(), host) != words.end();
}

std::string port_name(int index) { return fmt::format("eth{}", index); }

bool is_port(int index) { return index >= 0 && index < port_count; }

void open_socket(int family) {
    if (socket_family == family)
        return;
    if (legacy_s >= 0)
        close(legacy_s);
    legacy_s = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    socket_family = legacy_s < 0 ? -1 : family;
}

/// The routes of a device that have a gateway, the table split as the older code always did.
int count_gateways(std::string_view dev, sockaddr_in *gw) {
    const auto table = read_file("/proc/net/route");
    if (!table)
        return 0;
    std::string_view rest = *table;
    take_line(rest);
    int count = 0;
    while (!rest.empty()) {
        copy_text(route_line, take_line(rest).substr(0, sizeof route_line - 1));
        legacy_token = std::strtok(route_line, legacy_seps);
        if (!legacy_token || dev != legacy_token)
            continue;
        std::strtok(nullptr, legacy_seps);
        legacy_token = std::strtok(nullptr, legacy_seps);
        const auto gateway = legacy_token ? parse_integer(trim(legacy_token), 16) : std::nullopt;
        if (gateway && *gateway != 0) {
            if (gw)
                gw->sin_addr.s_addr = static_cast<uint32_t>(*gateway);
            ++count;
        }
    }
    legacy_token = nullptr;
    return count;
}

int query(NETWORK_INTERFACE_CONFIG &cfg) {
    open_socket(legacy_af);
    if (legacy_s < 0)
        return -1;
    const std::string dev{field_text(cfg.name)};
    const auto entries = list_interfaces(legacy_s);
    if (!entries)
        return -1;
    int count = 0;
    for (const ifreq &entry : *entries) {
        if (field_text(entry.ifr_name) != dev)
            continue;
        copy_text(legacy_name, dev);
        copy_text(cfg.ip, dotted(entry.ifr_addr));
        const auto broadcast = ask_interface(legacy_s, SIOCGIFBRDADDR, dev);
        const auto netmask = ask_interface(legacy_s, SIOCGIFNETMASK, dev);
        if (!broadcast || !netmask)
            return -1;
        copy_text(cfg.broadcast, dotted(broadcast->ifr_broadaddr));
        copy_text(cfg.netmask, dotted(netmask->ifr_netmask));
        sockaddr_in gateway{};
        if (count_gateways(dev, &gateway) > 0)
            copy_text(cfg.gateway, dotted(gateway.sin_addr.s_addr));
        ++count;
    }
    const auto hardware = ask_interface(legacy_s, SIOCGIFHWADDR, dev);
    if (!hardware)
        return -1;
    copy_text(cfg.mac, mac_text(hardware->ifr_hwaddr));
    return is_up(legacy_s, dev) ? count : -1;
}

} // namespace

int Get_Network_Interface_Name(int index, char *dst, int len) {
    if (!dst || len < 1 || !is_port(index))
        return -ENOENT;
    copy_text(dst, len, port_name(index));
    return 0;
}

int Get_Network_Interface_Number(int *count) {
    const std::string number = interface_number.get();
    if (!count || number.empty())
        return 0;
    *count = leading_int(number);
    return 1;
}

int Get_Network_Interface_Config(int index, NETWORK_INTERFACE_CONFIG *cfg) {
    if (!cfg || !is_port(index))
        return -ENOENT;
    const std::string dev = port_name(index);
    copy_text(cfg->name, dev);
    cfg->use_dhcp = uses_dhcp.in(dev).get();
    port_record.read(IniFile{main_config}, *cfg, {.section = dev, .prefix = ""});
    return 0;
}

int Set_Network_Interface_Config(NETWORK_INTERFACE_CONFIG *cfg, int apply) {
    // A text without its NUL refuses the record before anything is written.
    const auto named = cfg ? record_text(cfg->name) : std::nullopt;
    if (!named || !is_section_name(*named) || !port_record.can_store(*cfg))
        return -EIO;
    const std::string dev{*named};
    if (equals_ignoring_case(field_text(cfg->broadcast), none_address))
        copy_text(cfg->broadcast, broadcast_of(field_text(cfg->ip), field_text(cfg->netmask)));
    IniFile loaded = IniFile::for_writing(main_config);
    if (!loaded)
        return -EIO;
    uses_dhcp.in(dev).set(loaded, cfg->use_dhcp != 0);
    if (!port_record.write(loaded, *cfg, {.section = dev, .prefix = ""}))
        return -EIO;
    configured.in(dev).set(loaded, true);
    if (!loaded.save())
        return -EIO;
    if (apply) {
        Restart_Network();
        Update_System_Display();
    }
    return 0;
}

int Is_Network_Interface_Configured(int index) {
    if (!is_port(index))
        return 0;
    return configured.in(port_name(index)).get();
}

int Get_WINS_Server_IP(char *wins, int size) {
    const std::string address = wins_server.get();
    if (!wins || size < 1 || address.empty())
        return -EINTR;
    copy_text(wins, size, address);
    return 0;
}

int Set_WINS_Server_IP(const char *wins) {
    if (!wins_server.set(wins))
        return -EIO;
    set_samba_WINS_server(wins);
    return 0;
}

int Is_Network_Started() { return Command{"/sbin/ifconfig", "eth0"}.run().exit_status() == 0; }

int Restart_Network() { return init_script("network.sh", "restart").wait_status(); }

int Get_Network_Standalone_Interface(NETWORK_INTERFACE_CONFIG *cfg) {
    if (!cfg)
        return -1;
    const std::string state = read_first_line("/sys/class/net/eth0/operstate").value_or("").substr(0, 255);
    if (!state.empty())
        copy_text(cfg->name, !contains(state, "up") && contains(state, "down") ? "eth1" : "eth0");
    return 0;
}

int Get_Network_Interface_Volatile(int, NETWORK_INTERFACE_CONFIG *cfg) {
    if (!cfg)
        return -1;
    if (NIC_Get_Lan_Mode() != 0)
        copy_text(cfg->name, "bond0");
    else
        Get_Network_Standalone_Interface(cfg);
    cfg->use_dhcp = uses_dhcp.in(std::string{field_text(cfg->name)}).get();
    return print_if(cfg) > 0 ? 0 : -1;
}

int Get_Network_Interface_MAC_Address(int index, char *mac, int size) {
    if (!mac || size < 1)
        return -1;
    NETWORK_INTERFACE_CONFIG cfg{};
    Get_Network_Interface_Name(index, cfg.name, sizeof cfg.name);
    print_if(&cfg);
    std::memset(mac, 0, static_cast<size_t>(size));
    copy_text(mac, size, field_text(cfg.mac));
    return 0;
}

int Get_Network_chipset() {
    constexpr int realtek_8169 = 0x8169, other_chip = 0x1000;
    return contains(read_file("/proc/bus/pci/devices").value_or(""), "10ec8167") ? realtek_8169 : other_chip;
}

int print_if(NETWORK_INTERFACE_CONFIG *cfg) {
    if (!cfg)
        return -1;
    const QueryLock lock;
    return query(*cfg);
}

int Get_Gateway_Addr(const char *dev, struct sockaddr_in *gw) {
    if (!dev)
        return 0;
    const QueryLock lock;
    return count_gateways(dev, gw);
}

void getsock(int family) {
    const QueryLock lock;
    open_socket(family);
}

int err1(int, const char *text) {
    const std::string line = fmt::format("{}\n", or_empty(text));
    return static_cast<int>(write(STDERR_FILENO, line.data(), line.size()));
}

int Get_LAN_IP_By_Hostname(char *ip) {
    if (!ip)
        return 0;
    constexpr size_t address_size = 16;
    copy_text(ip, address_size, placeholder_address);
    const std::string host = server_name();
    if (host.empty())
        return 0;
    const std::string hosts = read_file("/etc/hosts").value_or("");
    for (const std::string_view line : split_lines(hosts))
        if (!contains(line, placeholder_address) && names_in_hosts_line(line, host)) {
            copy_text(ip, address_size, split_words(line).front());
            return 1;
        }
    return 0;
}

int Get_LAN_IP_By_Hostname_Ex(char *ip, int size) {
    if (!ip || size < 1)
        return 0;
    copy_text(ip, size, placeholder_address);
    const std::string host = server_name();
    if (host.empty())
        return 0;
    hostent entry{}, *found = nullptr;
    std::vector<char> scratch(16384);
    int error = 0;
    if (gethostbyname_r(host.c_str(), &entry, scratch.data(), scratch.size(), &found, &error) != 0 ||
        !found || found->h_addrtype != AF_INET || !found->h_addr_list[0])
        return 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(found->h_addr_list[0]);
    copy_text(ip, size, fmt::format("{}.{}.{}.{}", bytes[0], bytes[1], bytes[2], bytes[3]));
    return 1;
}
