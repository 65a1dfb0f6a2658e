#include <ostra/notify/conn_log.h>

#include "core/service.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/text.h"

#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>

using namespace ostra;

namespace {

constexpr char remote[] = "ZSYSLOGD";

constexpr Number connection_log{"System", "Write Connection Log", 1};
constexpr Number remote_enabled{remote, "Enabled", 0};
constexpr Text remote_server{remote, "IP"};
constexpr Number remote_port{remote, "Port", 514};
constexpr Number remote_events{remote, "Write Event", 1};
constexpr Number remote_connections{remote, "Write Conn", 0};

constexpr Daemon log_engine{"zLogEngined"};
constexpr Daemon syslog_client{"zsyslogd"};

/// Writes a switch and has its daemon read it again; the result of the write.
int switch_and_signal(const Number &setting, bool on, const Daemon &daemon) {
    const int written = setting.store(on ? "1" : "0");
    daemon.signal("-HUP");
    return written;
}

} // namespace

int IsConnLogEnabled() { return connection_log.get(); }
int EnableConnLog() { return switch_and_signal(connection_log, true, log_engine); }
int DisableConnLog() { return switch_and_signal(connection_log, false, log_engine); }

int RestartZSyslogd() { return syslog_client.signal("-HUP").wait_status(); }

int IsZSyslogdEnabled(char *ip, int size, int *port) {
    if (!ip || !port)
        return -1;
    const std::string server = remote_server.get();
    if (server.empty())
        copy_text(ip, size, "");
    else if (validate_ipv4_address(server.c_str()) == 0 || get_ip_from_fqdn(server.c_str(), ip, size) != 0)
        copy_text(ip, size, server);
    *port = remote_port.get();
    return remote_enabled.get() != 0;
}

int IsZSyslogdWriteEventEnabled() { return remote_events.get(); }
int IsZSyslogdWriteConnEnabled() { return remote_connections.get(); }

int EnableZSyslogd(const char *ip, int port) {
    if (!ip || port < 0 || has_line_break(ip))
        return -1;
    IniFile loaded = IniFile::for_writing(main_config);
    remote_enabled.set(loaded, 1);
    remote_server.set(loaded, ip);
    remote_port.set(loaded, port);
    const bool written = loaded && loaded.save();
    syslog_client.signal("-HUP");
    return written ? 1 : 0;
}

int DisableZSyslogd() { return switch_and_signal(remote_enabled, false, syslog_client); }
int EnableZSyslogdWriteEvent() { return switch_and_signal(remote_events, true, syslog_client); }
int DisableZSyslogdWriteEvent() { return switch_and_signal(remote_events, false, syslog_client); }
int EnableZSyslogdWriteConn() { return switch_and_signal(remote_connections, true, syslog_client); }
int DisableZSyslogdWriteConn() { return switch_and_signal(remote_connections, false, syslog_client); }

int validate_ipv4_address(const char *text) {
    if (!text)
        return -1;
    const size_t length = strlen(text);
    if (length < 7 || length > 15)
        return -1;
    unsigned parts[4];
    char rest[16];
    if (std::sscanf(text, "%3u.%3u.%3u.%3u%15s", &parts[0], &parts[1], &parts[2], &parts[3], rest) != 4)
        return -1;
    for (const unsigned part : parts)
        if (part > 255)
            return -1;
    return 0;
}

int get_ip_from_fqdn(const char *name, char *ip, int size) {
    if (!name || !ip)
        return -1;
    const addrinfo hints{.ai_family = AF_INET, .ai_socktype = SOCK_STREAM};
    addrinfo *found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0)
        return -1;
    for (const addrinfo *address = found; address; address = address->ai_next) {
        char host[NI_MAXHOST];
        if (address->ai_family == AF_INET && getnameinfo(address->ai_addr, address->ai_addrlen, host,
                                                         sizeof host, nullptr, 0, NI_NUMERICHOST) == 0) {
            copy_text(ip, size, host);
            break;
        }
    }
    freeaddrinfo(found);
    return 0;
}
