#include <ostra/network/port_check.h>

#include "core/keys/main_conf.h"
#include "core/setting.h"
#include "support/command.h"
#include "support/text.h"

#include <algorithm>
#include <fmt/core.h>
#include <optional>

using namespace ostra;

namespace {

constexpr char syslog_conf[] = "/etc/config/syslog_server.conf";
constexpr char vpn_conf[] = "/etc/config/vpn.conf";

constexpr Number inner_web_port{"System", "InnerWebAccessPort", 58080};

/// The ports that the web administration, its servers, the logins and the database configure for TCP.
constexpr Number tcp_service_ports[] = {
    keys::web_access_port.as_number(8080), keys::stunnel_port.as_number(443),
    keys::zweb_port.as_number(80),         keys::zweb_ssl_port.as_number(8081),
    keys::ftp_port.as_number(21),          keys::mysql_port.as_number(3306),
    keys::telnet_port.as_number(13131),    keys::ssh_port.as_number(22),
};
constexpr Number web_files_ports[] = {keys::webfs_port.as_number(8008), keys::webfs_ssl_port.as_number(8090)};
constexpr Number syslog_tcp_port{"Global", "TCP Port", 514, syslog_conf};
constexpr Number syslog_udp_port{"Global", "UDP Port", 514, syslog_conf};
constexpr Number vpn_port{"OPENVPN", "VPN Port", 1194, vpn_conf};
constexpr Number tftp_port = keys::tftp_port.as_number(69);
constexpr Number nfs_ports[] = {keys::nfs_ports[0].as_number(), keys::nfs_ports[1].as_number(),
                                keys::nfs_ports[2].as_number(), keys::nfs_ports[3].as_number(),
                                keys::nfs_ports[4].as_number()};

constexpr int kept_tcp_ports[] = {9000, 20, 873, 25, 478, 8889, 3310, 8200, 9251, 8554, 53, 79, 87};
constexpr int kept_udp_ports[] = {500, 1701, 4500};

bool asks_tcp(int protocol) { return protocol != PORT_PROTOCOL_UDP; }
bool asks_udp(int protocol) { return protocol != PORT_PROTOCOL_TCP; }

/// The settings that hold the asking service's own ports for a protocol.
std::vector<Number> own_ports(int service, int protocol) {
    if (service >= PORT_SERVICE_WEB_ADMIN && service <= PORT_SERVICE_SSH)
        return asks_tcp(protocol) ? std::vector{tcp_service_ports[service]} : std::vector<Number>{};
    switch (service) {
    case PORT_SERVICE_WEB_FILES:
    case PORT_SERVICE_WEB_FILES_TLS:
        return asks_tcp(protocol) ? std::vector{web_files_ports[service - PORT_SERVICE_WEB_FILES]}
                                  : std::vector<Number>{};
    case PORT_SERVICE_SYSLOG: {
        std::vector<Number> ports;
        if (asks_tcp(protocol))
            ports.push_back(syslog_tcp_port);
        if (asks_udp(protocol))
            ports.push_back(syslog_udp_port);
        return ports;
    }
    case PORT_SERVICE_VPN:
        return {vpn_port};
    case PORT_SERVICE_TFTP:
        return asks_udp(protocol) ? std::vector{tftp_port} : std::vector<Number>{};
    case PORT_SERVICE_NFS:
        return {std::begin(nfs_ports), std::end(nfs_ports)};
    default:
        return {};
    }
}

bool is_own_port(int port, const std::vector<Number> &settings) {
    return std::ranges::any_of(settings, [&](const Number &setting) { return setting.get() == port; });
}

/// The listening sockets, each listing asked for at most once.
class Listings {
public:
    bool listens(const char *option, int port, std::initializer_list<const char *> addresses) {
        std::optional<std::string> &listing = std::string_view{option} == "-nlt" ? tcp_ : udp_;
        if (!listing)
            listing = Command{"/bin/netstat", option}.capture().output;
        return std::ranges::any_of(addresses, [&](const char *address) {
            return contains(*listing, fmt::format("{}{} ", address, port));
        });
    }
    bool tcp(int port) { return listens("-nlt", port, {"0.0.0.0:", "127.0.0.1:", ":::"}); }
    bool udp(int port) { return listens("-nlu", port, {"0.0.0.0:", "127.0.0.1:", ":::"}); }

private:
    std::optional<std::string> tcp_, udp_;
};

bool is_kept_for_tcp(int port) {
    return std::ranges::find(kept_tcp_ports, port) != std::end(kept_tcp_ports) ||
           port == inner_web_port.get();
}

bool is_kept_for_udp(int port) { return std::ranges::find(kept_udp_ports, port) != std::end(kept_udp_ports); }

} // namespace

int Is_Port_Used_Ex(int protocol, int port, int service) {
    if (protocol < PORT_PROTOCOL_TCP || protocol > PORT_PROTOCOL_BOTH)
        return 1;
    if (is_own_port(port, own_ports(service, protocol)))
        return 0;
    Listings listings;
    if (asks_tcp(protocol) && listings.tcp(port))
        return 1;
    if (asks_udp(protocol) && listings.udp(port))
        return 1;
    return (asks_tcp(protocol) && is_kept_for_tcp(port)) || (asks_udp(protocol) && is_kept_for_udp(port));
}

int Is_Port_Used(int port, int service) {
    const bool has_own_port = (service >= PORT_SERVICE_WEB_ADMIN && service <= PORT_SERVICE_SSH) ||
                              service == PORT_SERVICE_WEB_FILES || service == PORT_SERVICE_WEB_FILES_TLS;
    if (has_own_port && is_own_port(port, own_ports(service, PORT_PROTOCOL_TCP)))
        return 0;
    Listings listings;
    if (listings.tcp(port) || listings.listens("-nlu", port, {"0.0.0.0:"}))
        return 1;
    return is_kept_for_tcp(port);
}
