#include <ostra/system/web_access.h>

#include "built_in.h"
#include "core/keys/main_conf.h"
#include "core/service.h"
#include "core/setting.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <cstdlib>
#include <fmt/core.h>
#include <ostra/sharing/web_server.h>

using namespace ostra;

namespace {

constexpr Number web_port = keys::web_access_port.as_number(8080);
constexpr Number web_port_ext{"System", "ExtPort", 0};
constexpr Switch wan_access{"System", "Wan Access", Default::off, OnWhen::is_true};
constexpr Switch lan_access{"System", "Lan Access", Default::off, OnWhen::is_true};
constexpr Number force_ssl{"System", "Force SSL", 0};
constexpr Number ssl_port = keys::stunnel_port.as_number(443);
constexpr Number ssl_port_ext{"Stunnel", "ExtSSLPort", 0};
constexpr Number ssl_enabled{"Stunnel", "Enable", 1};
constexpr Text routing_usage{"Router", "Usage"};
constexpr Text lcd_password{"LCD", "Password"};
constexpr Text tunnel_target{"https", "connect", "", "/etc/stunnel/stunnel.conf"};

constexpr char stunnel_flag[] = "/var/zfunc/stunnel.enable";
constexpr char force_ssl_flag[] = "/var/zfunc/web_force_ssl.enable";
constexpr char redirect_page[] = "/home/Zhttpd/index.html";

constexpr const char *routing_types[] = {"Default", "Static", "Dynamic"};

const Switch *web_access(int which) {
    return which == WEB_ACCESS_WAN ? &wan_access : which == WEB_ACCESS_LAN ? &lan_access : nullptr;
}

constexpr bool is_port(int port) { return port >= 0 && port <= 65535; }

int set_external_port(const Number &setting, int port) {
    return is_port(port) ? zero_or_eio(setting.set(port)) : -1;
}

int external_or(const Number &setting, int internal) {
    const int port = setting.get();
    return port > 0 ? port : internal;
}

/// Sends a browser that asks the unit's own web root on to the administration port, by the name or the
/// address, bracketed when it is IPv6, that it used.
std::string render_redirect_page(int port) {
    constexpr std::string_view before_port =
        R"(<html><head><meta http-equiv="Pragma" content="no-cache"><meta http-equiv="expires" content="-1">)"
        R"(<script type="text/javascript">function location_hostname_for_ipv6(location_hostname){)"
        R"(if(location_hostname.indexOf(":")==-1)return location_hostname;)"
        R"(return "["+location_hostname+"]";})"
        R"(location.href="http://"+location_hostname_for_ipv6(window.location.hostname)+":)";
    constexpr std::string_view after_port = R"(/";</script></head></html>)"
                                            "\n";
    return fmt::format("{}{}{}", before_port, port, after_port);
}

// The setters answer for the setting, as their callers have it; a flag file that could not be changed
// shows in Is_Service_File_Flag_Enabled.
void switch_flag(const char *path, bool on) {
    if (on && !exists(path))
        (void)touch(path);
    else if (!on && exists(path))
        (void)remove_file(path);
}

} // namespace

extern "C" {

const char *const skyrelay_domains[] = {built_in::skyrelay_domain_1, built_in::skyrelay_domain_2,
                                        built_in::skyrelay_domain_3, built_in::skyrelay_domain_4, nullptr};

} // extern "C"

int Set_Web_Access(int which, int on) {
    const Switch *access = web_access(which);
    return access ? access->set(on) : -ENETDOWN;
}

int Get_Web_Access(int which) {
    const Switch *access = web_access(which);
    return access ? access->get() : -ENETDOWN;
}

int Web_Server_Restart() { return init_script("thttpd.sh", "restart").wait_status(); }

int Set_Web_Access_Port(int port) {
    const bool stored = web_port.set(port);
    tunnel_target.set(fmt::format("127.0.0.1:{}", port));
    Daemon{"stunnel", "/bin/pidof"}.signal("-HUP");
    // The result is that of the port's setting alone, whatever the tunnel and the page do.
    (void)replace_file(redirect_page, render_redirect_page(port));
    return stored;
}

int Get_Web_Access_Port() { return web_port.get(); }
int Get_Web_Access_SSL_Port() { return ssl_port.get(); }

int Set_Web_Access_Port_Ext(int port) { return set_external_port(web_port_ext, port); }
int Set_Web_Access_SSL_Port_Ext(int port) { return set_external_port(ssl_port_ext, port); }
int Get_Web_Access_Port_Ext() { return external_or(web_port_ext, Get_Web_Access_Port()); }
int Get_Web_Access_SSL_Port_Ext() { return external_or(ssl_port_ext, Get_Web_Access_SSL_Port()); }

int Set_Service_External_Port(int selector, int port) {
    switch (selector) {
    case SERVICE_PORT_WEB:
        return Set_Web_Access_Port_Ext(port);
    case SERVICE_PORT_WEB_SSL:
        return Set_Web_Access_SSL_Port_Ext(port);
    case SERVICE_PORT_ZWEB:
        return Set_Zweb_Port_Ext(static_cast<unsigned>(port));
    case SERVICE_PORT_ZWEB_SSL:
        return Set_Zweb_SSL_Port_Ext(static_cast<unsigned>(port));
    default:
        return -1;
    }
}

int Get_Service_External_Port(int selector) {
    switch (selector) {
    case SERVICE_PORT_WEB:
        return Get_Web_Access_Port_Ext();
    case SERVICE_PORT_WEB_SSL:
        return Get_Web_Access_SSL_Port_Ext();
    case SERVICE_PORT_ZWEB:
        return Get_Zweb_Port_Ext();
    case SERVICE_PORT_ZWEB_SSL:
        return Get_Zweb_SSL_Port_Ext();
    default:
        return -1;
    }
}

int Is_Web_Access_SSL_Enabled() { return ssl_enabled.get(); }

int Set_Routing_Table_Type(int type) {
    if (type < 1 || type > std::ssize(routing_types))
        return 0;
    return routing_usage.set(routing_types[type - 1]);
}

int Get_Routing_Table_Type() {
    const std::string usage = routing_usage.get();
    for (int type = 1; type <= std::ssize(routing_types); ++type)
        if (equals_ignoring_case(usage, routing_types[type - 1]))
            return type;
    return 0;
}

int System_Reset_Lcd_Pwd() { return zero_or_eio(lcd_password.set("")); }

int Is_Service_File_Flag_Enabled(const char *path) { return path && exists(path); }
int Is_Stunnel_File_Flag_Enabled() { return Is_Service_File_Flag_Enabled(stunnel_flag); }
int Is_WEB_Force_SSL_File_Flag_Enabled() { return Is_Service_File_Flag_Enabled(force_ssl_flag); }

int System_Reset_Force_SSL() {
    if (!force_ssl.set(0))
        return -EIO;
    switch_flag(force_ssl_flag, false);
    return 0;
}

int Enable_System_WEB_Force_SSL(int on) {
    if (!force_ssl.set(on ? 1 : 0))
        return 0;
    switch_flag(force_ssl_flag, on);
    return 1;
}

int is_https() {
    const char *proxy = std::getenv("X_APACHE_PROXY");
    if (!proxy)
        proxy = std::getenv("HTTP_X_APACHE_PROXY");
    return proxy && std::string_view{proxy} == "https";
}

int Idx_SkyRelayHost(const char *host) {
    if (!host)
        return -1;
    const std::string lower_host = to_lower(host);
    // Only the domain's first occurrence in the host counts, as callers have always had it.
    for (int index = 0; skyrelay_domains[index]; ++index) {
        const std::string domain = to_lower(skyrelay_domains[index]);
        const size_t first = lower_host.find(domain);
        if (first != std::string::npos && first + domain.size() == lower_host.size())
            return index;
    }
    return -1;
}
