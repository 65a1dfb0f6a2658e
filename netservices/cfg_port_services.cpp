#include <ostra/netservices/port_services.h>

#include "built_in.h"
#include "core/file_edit.h"
#include "core/keys/main_conf.h"
#include "core/setting.h"
#include "netservices/json_filter.h"
#include "netservices/render_cloud_request.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <memory>
#include <ostra/sharing/web_server.h>
#include <ostra/system/web_access.h>
#include <span>
#include <unistd.h>
#include <variant>

using namespace ostra;

UPNP_SERVICE_CONFIG default_service_config[UPNP_SERVICE_COUNT + 1] = {
    {0, "Web Admin", 1, 0, {8080, 0}, {8080, 0}, 0, 1},
    {0, "Secure Web Admin", 1, 0, {443, 0}, {443, 0}, 0, 1},
    {0, "FTP/FTPS", 2, 0, {20, 21}, {20, 21}, 0, 1},
    {0, "Telnet Server", 1, 0, {13131, 0}, {13131, 0}, 0, 1},
    {0, "SSH/SFTP", 1, 0, {22, 0}, {22, 0}, 0, 1},
    {0, "Web Server/Multimedia Velk", 1, 0, {80, 0}, {80, 0}, 0, 1},
    {0, "Secure Web Server", 1, 0, {8081, 0}, {8081, 0}, 0, 1},
    {0, "BitTorrent", 2, 1, {6881, 6882}, {6881, 6882}, 0, 1},
    {0, "Rsync Server", 1, 0, {873, 0}, {873, 0}, 0, 1},
    {0, "VORL Server", 1, 0, {8899, 0}, {8899, 0}, 0, 1},
    {0, "", 0, 0, {0, 0}, {0, 0}, 0, 1},
};

namespace {

constexpr char upnpc_conf[] = "/etc/config/upnpc.conf";
constexpr char rsyncd_conf[] = "/etc/rsyncd.conf";
constexpr char replication_script[] = "/mnt/ext/opt/Morvane/rr2/scripts/rr2_server_setting.sh";
constexpr char replication_conf[] = "/etc/zeesync/zeesyncd.conf";
constexpr int conflict = UPNP_PORT_CONFLICT;
constexpr int action_failed = -402;
constexpr int list_start = 8082;
constexpr int range_start = 9082;
constexpr int tries = 10;
constexpr int search_width = 1000;
constexpr int most_ports = 64;

constexpr Key in_conf(ZString section, ZString name) { return Key{section, name, upnpc_conf}; }

constexpr Switch feature_enabled = in_conf("UPnP_Global", "Enable").as_switch(Default::off, OnWhen::is_true);
constexpr Number section_count = in_conf("UPnP_Global", "Count").as_number(0);
/// The switch of a [UPnP_Port_Forward_<n>] and of a [SVC_<index>] section.
constexpr Switch section_enabled = in_conf("", "Enable").as_switch(Default::off, OnWhen::is_true);
constexpr Text forward_name = in_conf("", "UPnP_PF_SvcName").as_text();
constexpr Text forward_tcp = in_conf("", "UPnP_PF_TCP").as_text();
constexpr Text forward_udp = in_conf("", "UPnP_PF_UDP").as_text();
constexpr Text service_name = in_conf("", "Service Name").as_text();

constexpr Number ftp_port = keys::ftp_port.as_number(21);
constexpr Number telnet_port = keys::telnet_port.as_number(13131);
constexpr Number ssh_port = keys::ssh_port.as_number(22);
constexpr Number torrent_from = Key{"BTDownload", "Port Range From"}.as_number(6881);
constexpr Number torrent_to = Key{"BTDownload", "Port Range To"}.as_number(6999);

std::string forward_section(int number) { return fmt::format("UPnP_Port_Forward_{}", number); }
std::string service_section(int index) { return fmt::format("SVC_{}", index); }

bool is_service_index(int index) { return index >= 0 && index < UPNP_SERVICE_COUNT; }

/// The selector of the external port of the four web services, the only ones that can move.
std::optional<int> web_selector(std::string_view name) {
    if (name == "Web Admin")
        return 0;
    if (name == "Secure Web Admin")
        return 1;
    if (name == "Web Server/Multimedia Velk")
        return 5;
    if (name == "Secure Web Server")
        return 6;
    return std::nullopt;
}

/// A key of a file outside any section, such as rsyncd's "port".
int top_level_number(ZString path, std::string_view key, int fallback) {
    const auto text = read_file(path);
    if (!text)
        return fallback;
    for (const std::string_view line : split_lines(*text)) {
        const std::string_view bare = trim(line);
        if (bare.starts_with('['))
            break;
        const auto pair = cut(bare, "=");
        if (pair && trim(pair->before) == key)
            return leading_int(trim(pair->after));
    }
    return fallback;
}

int replication_port() {
    constexpr int fallback = 8899;
    if (!exists(replication_script))
        return top_level_number(replication_conf, "Port", fallback);
    const std::string line =
        filtered_first_line(Command{replication_script, "-get", "port"}, ".port").value_or("").substr(0, 31);
    return line.empty() ? fallback : leading_int(line);
}

void set_ports(UPNP_SERVICE_CONFIG &row, int count, int first, int second, int ext_first, int ext_second) {
    row.count = count;
    row.ports[0] = first;
    row.ports[1] = second;
    row.ext_ports[0] = ext_first;
    row.ext_ports[1] = ext_second;
}

void generate(UPNP_SERVICE_CONFIG &row, int index) {
    row = default_service_config[index];
    row.protocol = 0;
    switch (index) {
    case 0:
        set_ports(row, 1, Get_Web_Access_Port(), Get_Web_Access_Port(), Get_Service_External_Port(0),
                  Get_Service_External_Port(0));
        break;
    case 1:
        set_ports(row, 1, Get_Web_Access_SSL_Port(), row.ports[1], Get_Service_External_Port(1),
                  row.ext_ports[1]);
        break;
    case 2: {
        const int port = ftp_port.get();
        set_ports(row, 2, port - 1, port, port - 1, port);
        break;
    }
    case 3:
    case 4:
    case 8:
    case 9: {
        const int port = index == 3   ? telnet_port.get()
                         : index == 4 ? ssh_port.get()
                         : index == 8 ? top_level_number(rsyncd_conf, "port", 873)
                                      : replication_port();
        set_ports(row, 1, port, row.ports[1], port, row.ext_ports[1]);
        break;
    }
    case 5:
        set_ports(row, 1, Get_Zweb_Port(), row.ports[1], Get_Service_External_Port(5), row.ext_ports[1]);
        break;
    case 6:
        set_ports(row, 1, Get_Zweb_SSL_Port(), row.ports[1], Get_Service_External_Port(6), row.ext_ports[1]);
        break;
    case 7: {
        const int from = torrent_from.get();
        const int to = torrent_to.get();
        set_ports(row, to - from + 1, from, to, from, to);
        break;
    }
    default:
        break;
    }
}

UPNP_SERVICE_CONFIG *generate_all(int *count) {
    auto *rows = allocate<UPNP_SERVICE_CONFIG>(UPNP_SERVICE_COUNT);
    if (!rows)
        return nullptr;
    for (int i = 0; i < UPNP_SERVICE_COUNT; ++i)
        generate(rows[i], i);
    if (count)
        *count = UPNP_SERVICE_COUNT;
    return rows;
}

std::string port_text(int count, const int *ports) {
    if (count <= 0)
        return {};
    if (count == 1)
        return std::to_string(ports[0]);
    return count == 2 ? fmt::format("{},{}", ports[0], ports[1]) : fmt::format("{}-{}", ports[0], ports[1]);
}

/// A router's mapping list that the caller owns.
struct ListOwner {
    UPNP_PORT_MAPPING **entries = nullptr;
    int count = 0;
    ListOwner() = default;
    ListOwner(const ListOwner &) = delete;
    ListOwner &operator=(const ListOwner &) = delete;
    ~ListOwner() { reset(); }

    void fetch(const char *url) {
        reset();
        entries = UPnP_Get_Port_Forward_List(url, &count);
    }
    void reset() {
        UPnP_Free_Port_Forward_List(std::exchange(entries, nullptr));
        count = 0;
    }
    std::span<UPNP_PORT_MAPPING *const> all() const {
        if (!entries)
            return {};
        size_t used = 0;
        while (used < static_cast<size_t>(std::clamp(count, 0, UPNP_PORT_MAPPING_SLOTS)) && entries[used])
            ++used;
        return {entries, used};
    }
};

std::span<UPNP_PORT_MAPPING *const> entries_of(UPNP_PORT_MAPPING **list, int n) {
    if (!list || n <= 0)
        return {};
    size_t used = 0;
    while (used < static_cast<size_t>(std::min(n, UPNP_PORT_MAPPING_SLOTS)) && list[used])
        ++used;
    return {list, used};
}

/// Forwards one service, moving a web service to a free external port when its own is taken.
class Forwarding {
public:
    Forwarding(const char *url, const char *ip, UPNP_SERVICE_CONFIG &row)
        : url_{url}, ip_{or_empty(ip)}, row_{row}, selector_{web_selector(field_text(row.name))} {}

    int run() { return row_.count > 2 ? forward_range() : forward_list(); }

private:
    int add(int internal, int external) const {
        const std::string name{field_text(row_.name)};
        return UPnP_Add_Port_Forward(url_, ip_.c_str(), internal, external, row_.protocol, name.c_str());
    }
    std::span<UPNP_PORT_MAPPING *const> list() {
        if (!fetched_) {
            list_.fetch(url_);
            fetched_ = true;
        }
        return list_.all();
    }
    void drop_list() {
        list_.reset();
        fetched_ = false;
    }
    bool taken(int port) {
        return std::ranges::any_of(list(), [&](const UPNP_PORT_MAPPING *entry) {
            return entry->external_port == port && entry->protocol == row_.protocol &&
                   field_text(entry->ip) != ip_;
        });
    }
    bool is_free(int port) {
        return !_is_port_reserved(port) && std::ranges::none_of(list(), [&](const UPNP_PORT_MAPPING *entry) {
            return entry->external_port == port;
        });
    }
    int pick(int internal, int external, int start) {
        if (internal != external && is_free(internal))
            return internal;
        for (int port = start; port < start + search_width; ++port)
            if (is_free(port))
                return port;
        return -1;
    }

    /// Where a busy port moved, or the result that ends the service's forwarding.
    struct Moved {
        std::optional<int> port;
        int failure = conflict;
    };

    Moved move(int internal, int external, int &start) {
        for (int i = 0; i < tries; ++i) {
            const int port = pick(internal, external, start);
            if (port <= 0)
                continue;
            if (port >= list_start)
                start = port + 1;
            const int result = add(internal, port);
            if (result == 0)
                return {port};
            if (result == conflict || taken(port))
                continue;
            return {std::nullopt, result};
        }
        return {};
    }

    /// The result of an add, with a port that the list shows taken counted as busy.
    int settled(int result, int external, bool range) {
        if (range && result == action_failed)
            return conflict;
        if (result != 0 && result != conflict && taken(external))
            return conflict;
        return result;
    }

    int forward_list() {
        int start = list_start;
        for (int i = 0; i < std::min(row_.count, 2); ++i) {
            const int result = settled(add(row_.ports[i], row_.ext_ports[i]), row_.ext_ports[i], false);
            if (result == 0)
                continue;
            if (result != conflict)
                return result;
            if (!selector_)
                return 0;
            const Moved moved = move(row_.ports[i], row_.ext_ports[i], start);
            if (!moved.port)
                return moved.failure;
            const int port = *moved.port;
            row_.ext_ports[i] = port;
            drop_list();
            (void)Set_Service_External_Port(*selector_, port);
            (void)Command{"/usr/bin/killall", "-HUP", "upnpcd"}.run();
        }
        return 0;
    }

    int forward_range() {
        if (row_.ports[0] > row_.ports[1])
            return 0;
        int start = range_start;
        std::optional<int> first_moved;
        for (int internal = row_.ports[0], external = row_.ext_ports[0];
             internal <= row_.ports[1] && external <= row_.ext_ports[1]; ++internal, ++external) {
            const int result = settled(add(internal, external), external, true);
            if (result == 0)
                continue;
            if (result != conflict)
                return result;
            if (!selector_)
                return 0;
            const Moved moved = move(internal, external, start);
            if (!moved.port)
                return moved.failure;
            drop_list();
            (void)Set_Service_External_Port(*selector_, *moved.port);
            if (!first_moved)
                first_moved = moved.port;
        }
        if (first_moved) {
            row_.ext_ports[0] = *first_moved;
            row_.ext_ports[1] = *first_moved + row_.count - 1;
        }
        return 0;
    }

    const char *url_;
    std::string ip_;
    UPNP_SERVICE_CONFIG &row_;
    std::optional<int> selector_;
    ListOwner list_;
    bool fetched_ = false;
};

/// The external ports of a row: those of a list, or every port of a range.
std::vector<int> external_ports(const UPNP_SERVICE_CONFIG &row) {
    std::vector<int> ports;
    if (row.count > 2) {
        for (int port = row.ext_ports[0]; port <= row.ext_ports[1]; ++port)
            ports.push_back(port);
    } else {
        for (int i = 0; i < std::clamp(row.count, 0, 2); ++i)
            ports.push_back(row.ext_ports[i]);
    }
    return ports;
}

/// The interface of the default route and the router behind it.
struct Route {
    NIC_INFO nic{};
    Malloced<char> router;
};

std::variant<Route, int> find_route() {
    Route route;
    if (const int failed = Get_NIC_Info_With_Default_Gateway(&route.nic))
        return failed;
    route.router = Malloced<char>{Found_UPnP_IGD_URL_Ex(route.nic.gateway, route.nic.ip)};
    return route;
}

/// Whether the cloud service sees a TCP port of the unit open: its code (0 open), -ENOENT for an answer
/// without one, -1 when curl cannot be run.
int connection_check(int port) {
    const std::string url = fmt::format("http://{}/cgi-bin/connRequest.cgi?subfunc=conn&port={}",
                                        built_in::connection_check_host, port);
    const Outcome answer = Command{"/sbin/curl", "-s", "--connect-timeout", "5", "--url", url}.capture();
    if (!answer.started())
        return -1;
    constexpr CodeReading reading{.closing_tag_required = true, .line_width = 255};
    return cloud_return_code(answer.output, reading).value_or(-ENOENT);
}

int mapped_test(const char *ip, int count, int protocol, const int *ports, int *ext_out,
                std::span<UPNP_PORT_MAPPING *const> list, bool checked) {
    if (count == 0)
        return 1;
    if (!ports || count < 0)
        return 0;
    const std::string_view own = or_empty(ip);
    const auto find = [&](int internal) -> const UPNP_PORT_MAPPING * {
        for (const UPNP_PORT_MAPPING *entry : list)
            if (field_text(entry->ip) == own && entry->protocol == protocol &&
                entry->internal_port == internal)
                return entry;
        return nullptr;
    };
    const bool tcp = protocol == 0;
    int found = 0;
    if (count > 2) {
        if (ports[0] > ports[1])
            return 0;
        // Every port of a range is seen through the check of its first external port.
        std::optional<bool> open;
        const auto is_open = [&] {
            if (!open)
                open = ext_out && connection_check(ext_out[0]) == 0;
            return *open;
        };
        for (int internal = ports[0]; internal <= ports[1]; ++internal)
            if (find(internal) && (!checked || !tcp || is_open()))
                ++found;
        return found == count ? 1 : 0;
    }
    for (int i = 0; i < std::min(count, 2); ++i) {
        const UPNP_PORT_MAPPING *entry = find(ports[i]);
        if (!entry)
            continue;
        if (checked && tcp && (!ext_out || connection_check(ext_out[i]) != 0))
            continue;
        if (ext_out)
            ext_out[i] = entry->external_port;
        ++found;
    }
    return found == count ? 1 : 0;
}

/// The entries of a port list: single ports and the ranges of two negative numbers.
template <typename Visit>
bool any_entry(const int *list, int n, Visit visit) {
    if (!list)
        return false;
    for (int i = 0; i < n; ++i) {
        if (list[i] >= 0) {
            if (visit(list[i], list[i], false))
                return true;
        } else if (i + 1 < n) {
            if (visit(-list[i], -list[i + 1], true))
                return true;
            ++i;
        }
    }
    return false;
}

/// Finds the default route, makes the service's row and stores its switch and name in one write: 0, the
/// route lookup's failure, -ENOENT for a bad index or -EIO.
int switch_service(int index, int enable, NIC_INFO &route, UPNP_SERVICE_CONFIG &row) {
    if (const int failed = Get_NIC_Info_With_Default_Gateway(&route))
        return failed;
    if (!is_service_index(index))
        return -ENOENT;
    generate(row, index);
    row.enable = enable != 0 ? 1 : 0;
    const std::string section = service_section(index);
    const FileLock lock{upnpc_conf, FileLock::write};
    IniFile conf = IniFile::for_writing(upnpc_conf);
    if (!conf)
        return -EIO;
    section_enabled.in(section).set(conf, enable != 0);
    service_name.in(section).set(conf, std::string{field_text(row.name)});
    return conf.save() ? 0 : -EIO;
}

} // namespace

int UPnP_Enable_Port_Forwarding_Config(int on) { return feature_enabled.set(on != 0) ? 0 : -EIO; }
int UPnP_Is_Port_Forwarding_Enabled_Config() { return feature_enabled.get() ? 1 : 0; }
int UPnP_Is_Service_Enable(int index) { return section_enabled.in(service_section(index)).get() ? 1 : 0; }

int UPnP_Add_A_Service_Config(const char *name, const char *tcp_ports, const char *udp_ports) {
    const FileLock lock{upnpc_conf, FileLock::write};
    IniFile conf = IniFile::for_writing(upnpc_conf);
    if (!conf)
        return -EIO;
    const int count = section_count.get(conf);
    if (count < 0)
        return -1;
    for (const char *text : {name, tcp_ports, udp_ports})
        if (has_line_break(or_empty(text)))
            return -EIO;
    const std::string section = forward_section(count + 1);
    forward_name.in(section).set(conf, std::string{or_empty(name)});
    forward_tcp.in(section).set(conf, std::string{or_empty(tcp_ports)});
    forward_udp.in(section).set(conf, std::string{or_empty(udp_ports)});
    section_count.set(conf, count + 1);
    return conf.save() ? 0 : -EIO;
}

int UPnP_Set_Port_Forward_Config(const UPNP_SERVICE_CONFIG *rows, int count) {
    if (!exists(upnpc_conf) && !create_if_missing(upnpc_conf, 0644))
        return -1;
    const FileLock lock{upnpc_conf, FileLock::write};
    IniFile conf = IniFile::for_writing(upnpc_conf);
    if (!conf)
        return -1;
    if (count > 0 && !rows)
        return -EIO;
    section_count.set(conf, count);
    for (int k = 1; k <= count; ++k) {
        const UPNP_SERVICE_CONFIG &row = rows[k - 1];
        const auto name = record_text(row.name);
        if (!name || has_line_break(*name))
            return -EIO;
        const std::string section = forward_section(k);
        const std::string ports = port_text(row.count, row.ext_ports);
        section_enabled.in(section).set(conf, row.enable != 0);
        forward_name.in(section).set(conf, std::string{*name});
        forward_tcp.in(section).set(conf, row.protocol == 0 ? ports : "");
        forward_udp.in(section).set(conf, row.protocol == 1 ? ports : "");
    }
    return conf.save() ? 0 : -EIO;
}

int UPnP_Enable_Service_Config(const char * /*url*/, int index, int enable) {
    NIC_INFO route{};
    UPNP_SERVICE_CONFIG row{};
    return switch_service(index, enable, route, row);
}

int UPnP_Gen_A_Default_Service_Config(UPNP_SERVICE_CONFIG *row, int index) {
    if (!row || !is_service_index(index))
        return -ENOENT;
    generate(*row, index);
    return 0;
}

UPNP_SERVICE_CONFIG *UPnP_Gen_Default_Service_Config(int *count) { return generate_all(count); }

UPNP_SERVICE_CONFIG *UPnP_Get_Port_Forward_Config(int *count) {
    UPNP_SERVICE_CONFIG *rows = generate_all(count);
    if (!rows)
        return nullptr;
    const IniFile conf{upnpc_conf};
    for (int i = 0; i < UPNP_SERVICE_COUNT; ++i)
        rows[i].enable = section_enabled.in(service_section(i)).get(conf) ? 1 : 0;
    return rows;
}

UPNP_SERVICE_CONFIG *UPnP_Get_Default_Service_Status(const char *url, int *count) {
    UPNP_SERVICE_CONFIG *rows = generate_all(count);
    if (!rows)
        return nullptr;
    ListOwner list;
    if (url && *url)
        list.fetch(url);
    const bool natpmp = Is_NAT_PMP(url) == 1;
    if (!list.entries && !natpmp)
        return rows;
    NIC_INFO route{};
    if (Get_NIC_Info_With_Default_Gateway(&route) != 0)
        route = NIC_INFO{};
    const std::string_view own = field_text(route.ip);
    const IniFile conf{upnpc_conf};
    for (int i = 0; i < UPNP_SERVICE_COUNT; ++i) {
        UPNP_SERVICE_CONFIG &row = rows[i];
        row.enable = section_enabled.in(service_section(i)).get(conf) ? 1 : 0;
        if (natpmp) {
            row.status = row.enable ? 0 : 1;
        } else if (row.count < 1 || (row.count > 2 && row.ext_ports[0] > row.ext_ports[1])) {
            row.status = 1;
        } else {
            bool to_us = false;
            row.status = 0;
            for (const int port : external_ports(row)) {
                const auto entry = std::ranges::find_if(list.all(), [&](const UPNP_PORT_MAPPING *one) {
                    return one->external_port == port && one->protocol == row.protocol;
                });
                if (entry == list.all().end())
                    continue;
                if (field_text((*entry)->ip) == own)
                    to_us = true;
                else
                    row.status |= 2;
            }
            if (!to_us)
                row.status |= 1;
        }
        row.mapped = row.status == 0 ? 1 : 0;
    }
    return rows;
}

int UPnP_Set_A_Service_Port_Forwarding(const char *url, const char *ip, UPNP_SERVICE_CONFIG *row) {
    if (!row)
        return -1;
    const int result = Forwarding{url, ip, *row}.run();
    // The next request should see the router as these adds left it.
    UPnP_Free_Global_Port_Mapping_List();
    return result;
}

int UPnP_Set_Port_Forwarding_Ex(const char *url, const char *ip, UPNP_SERVICE_CONFIG *rows, int count) {
    if (!rows)
        return count < 1 ? 0 : -1;
    for (int i = 0; i < count; ++i)
        if (const int result = UPnP_Set_A_Service_Port_Forwarding(url, ip, &rows[i]))
            return result;
    return 0;
}

int UPnP_Set_Port_Forwarding(UPNP_SERVICE_CONFIG *rows, int count) {
    auto route = find_route();
    if (const int *failed = std::get_if<int>(&route))
        return *failed;
    const Route &found = std::get<Route>(route);
    return UPnP_Set_Port_Forwarding_Ex(found.router.get(), found.nic.ip, rows, count);
}

int UPnP_Remove_A_Service_Port_Forwarding(const char *url, const UPNP_SERVICE_CONFIG *row) {
    if (!row)
        return 0;
    for (const int port : external_ports(*row))
        (void)UPnP_Remove_Port_Forward(url, port, row->protocol);
    return 0;
}

int UPnP_Remove_Port_Forwarding_Ex(const char *url, const UPNP_SERVICE_CONFIG *rows, int count) {
    for (int i = 0; rows && i < count; ++i)
        (void)UPnP_Remove_A_Service_Port_Forwarding(url, &rows[i]);
    return 0;
}

int UPnP_Remove_Port_Forwarding(const UPNP_SERVICE_CONFIG *rows, int count) {
    auto route = find_route();
    if (const int *failed = std::get_if<int>(&route))
        return *failed;
    return UPnP_Remove_Port_Forwarding_Ex(std::get<Route>(route).router.get(), rows, count);
}

int UPnP_Update_A_Service_Port_Forwarding_Ex(const char *url, const char *ip, UPNP_SERVICE_CONFIG *row) {
    if (!row)
        return -1;
    {
        ListOwner list;
        list.fetch(url);
        for (const UPNP_PORT_MAPPING *entry : list.all())
            if (field_text(entry->description) == field_text(row->name))
                (void)UPnP_Remove_Port_Forward(url, entry->external_port, entry->protocol);
    }
    return UPnP_Set_A_Service_Port_Forwarding(url, ip, row);
}

int UPnP_Update_A_Service_Port_Forwarding(int index) {
    int count = 0;
    const Malloced<UPNP_SERVICE_CONFIG> rows{generate_all(&count)};
    if (!rows)
        return -1;
    auto route = find_route();
    if (const int *failed = std::get_if<int>(&route))
        return *failed;
    if (!is_service_index(index))
        return -ENOENT;
    const Route &found = std::get<Route>(route);
    return UPnP_Update_A_Service_Port_Forwarding_Ex(found.router.get(), found.nic.ip, &rows.get()[index]);
}

int UPnP_Enable_Service(const char *url, int index, int enable) {
    NIC_INFO route{};
    UPNP_SERVICE_CONFIG row{};
    if (const int failed = switch_service(index, enable, route, row))
        return failed;
    if (enable)
        return UPnP_Set_A_Service_Port_Forwarding(url, route.ip, &row);
    return UPnP_Remove_A_Service_Port_Forwarding(url, &row);
}

int Is_UPnP_Port_Mapped(void *, void *, const char *ip, int count, int protocol, const int *ports,
                        int *ext_out, UPNP_PORT_MAPPING **list, int n) {
    return mapped_test(ip, count, protocol, ports, ext_out, entries_of(list, n), false);
}

int UPnP_Is_Service_Port_Mapped(void *a, void *b, const char *ip, UPNP_SERVICE_CONFIG *row,
                                UPNP_PORT_MAPPING **list, int n) {
    if (!ip || !*ip || !row)
        return 0;
    return Is_UPnP_Port_Mapped(a, b, ip, row->count, row->protocol, row->ports, row->ext_ports, list, n);
}

int Is_UPnP_Port_Mapped_Ex(void *, void *, const char *ip, int count, int protocol, const int *ports,
                           int *ext_ports, UPNP_PORT_MAPPING **list, int n) {
    return mapped_test(ip, count, protocol, ports, ext_ports, entries_of(list, n), true);
}

int Get_UPnP_Port_String(int count, const int *ext_ports, char *buffer, int size) {
    if (!buffer || size < 1 || (count > 0 && !ext_ports))
        return -1;
    copy_text(buffer, size, port_text(count, ext_ports));
    return 0;
}

int UPnP_Is_Port_String_Valid(const char *text) {
    if (!text)
        return 0;
    const std::string_view all{text};
    if (all.find_first_not_of("0123456789-, ") != std::string_view::npos)
        return 0;
    const auto next_after_blanks = [&](size_t at) {
        const size_t next = all.find_first_not_of(' ', at + 1);
        return next == std::string_view::npos ? '\0' : all[next];
    };
    for (size_t i = 0; i < all.size(); ++i) {
        const char next = next_after_blanks(i);
        switch (all[i]) {
        case ',':
            if (next == ',' || next == '-')
                return 0;
            i = std::min(all.find_first_not_of(' ', i + 1), all.size()) - 1;
            break;
        case '-':
            if (!is_digit(next))
                return 0;
            i = std::min(all.find_first_not_of(' ', i + 1), all.size()) - 1;
            break;
        case ' ':
            if (is_digit(next))
                return 0;
            break;
        default:
            break;
        }
    }
    return 1;
}

int Get_UPnP_Port_List(const char *text, int *out, int max) {
    if (!text || !out || max < 1)
        return 0;
    int stored = 0;
    for (const std::string_view token : split(text, ',')) {
        if (const auto range = cut(token, "-")) {
            if (stored + 2 >= max)
                break;
            out[stored++] = -atoi(std::string{range->before}.c_str());
            out[stored++] = -atoi(std::string{range->after}.c_str());
            continue;
        }
        const int port = atoi(std::string{token}.c_str());
        if (port == 0)
            continue;
        out[stored++] = port;
        if (stored >= max)
            break;
    }
    return stored;
}

int Is_Port_In_List(int port, const int *list, int count) {
    return any_entry(list, count, [&](int first, int last, bool) { return port >= first && port <= last; })
               ? 1
               : 0;
}

int Is_Ports_In_List(int first, int last, const int *list, int count) {
    return any_entry(list, count,
                     [&](int low, int high, bool range) {
                         if (!range)
                             return low >= first && low <= last;
                         return (first >= low && first <= high) || (last >= low && last <= high) ||
                                (low >= first && high <= last);
                     })
               ? 1
               : 0;
}

int Is_UPnP_Port_Used(const char *a, const char *b) {
    int ports_a[most_ports];
    int ports_b[most_ports];
    const int count_a = Get_UPnP_Port_List(a, ports_a, most_ports);
    const int count_b = Get_UPnP_Port_List(b, ports_b, most_ports);
    if (count_a == 0 || count_b == 0)
        return 0;
    return any_entry(ports_a, count_a,
                     [&](int first, int last, bool range) {
                         return range ? Is_Ports_In_List(first, last, ports_b, count_b) == 1
                                      : Is_Port_In_List(first, ports_b, count_b) == 1;
                     })
               ? 1
               : 0;
}

int _is_port_reserved(int port) { return port == 8088 || port == 8089 ? 1 : 0; }
