#include <ostra/sharing/web_server.h>

#include "core/service.h"
#include "core/setting.h"
#include "sharing/apache_conf.h"
#include "support/c_api.h"

#include <cstddef>
#include <fmt/core.h>
#include <ostra/platform/accounts.h>
#include <ostra/platform/default_shares.h>
#include <ostra/platform/quota.h>
#include <ostra/sharing/web_conf.h>
#include <ostra/system/app_hook.h>

using namespace ostra;

static_assert(sizeof(ZWEB_CONFIG) == 104 && offsetof(ZWEB_CONFIG, SSLProtocol) == 92);

namespace {

constexpr char zweb[] = "ZWEB";
constexpr char apache_ssl_conf[] = "/etc/config/apache/extra/apache-ssl.conf";
constexpr char web_user[] = "httpdusr";

constexpr Number enabled{zweb, "Enable", 0};
constexpr Number port{zweb, "Port", 80};
constexpr Number ssl_enabled{zweb, "Enable_SSL", 1};
constexpr Number ssl_port{zweb, "SSL_Port", 8081};
constexpr Number external_port{zweb, "ExtPort", 0};
constexpr Number external_ssl_port{zweb, "ExtSSLPort", 0};
constexpr Switch logo_shown{"Index", "ZWeb_LOGO", Default::off, OnWhen::is_true};

struct ConfigField {
    int ZWEB_CONFIG::*field;
    const char *section;
    const char *key;
    int fallback;
};

constexpr ConfigField config_fields[] = {
    {&ZWEB_CONFIG::Enable, zweb, "Enable", 0},
    {&ZWEB_CONFIG::Port, zweb, "Port", 0},
    {&ZWEB_CONFIG::SSL_Port, zweb, "SSL_Port", 0},
    {&ZWEB_CONFIG::Enable_SSL, zweb, "Enable_SSL", 0},
    {&ZWEB_CONFIG::Enable_WebDAV, zweb, "Enable_WebDAV", 0},
    {&ZWEB_CONFIG::Enable_WebDAV_Dedicated, zweb, "Enable_WebDAV_Dedicated", 1},
    {&ZWEB_CONFIG::Enable_User_Permission, zweb, "Enable_User_Permission", 0},
    {&ZWEB_CONFIG::Clients, zweb, "Clients", 0},
    {&ZWEB_CONFIG::MaxClients, zweb, "MaxClients", 0},
    {&ZWEB_CONFIG::MinClients, zweb, "MinClients", 0},
    {&ZWEB_CONFIG::WebDAV_Port, zweb, "WebDAV_Port", 5000},
    {&ZWEB_CONFIG::WebDAV_SSL_Port, zweb, "WebDAV_SSL_Port", 5001},
    {&ZWEB_CONFIG::WebAccessPort, "System", "Web Access Port", 0},
    {&ZWEB_CONFIG::ExtPort, zweb, "ExtPort", 0},
    {&ZWEB_CONFIG::ExtSSLPort, zweb, "ExtSSLPort", 0},
    {&ZWEB_CONFIG::IframeEnable, zweb, "Iframe Enable", 1},
    {&ZWEB_CONFIG::ForceSSL, zweb, "Force SSL", 0},
    {&ZWEB_CONFIG::WebDAV_Port_Enable, zweb, "WebDAV_Port_Enable", 1},
    {&ZWEB_CONFIG::WebDAV_SSL_Port_Enable, zweb, "WebDAV_SSL_Port_Enable", 1},
    {&ZWEB_CONFIG::HTTPCompress, zweb, "HTTPCompress", 1},
    {&ZWEB_CONFIG::XContentType, zweb, "XContentType", 0},
    {&ZWEB_CONFIG::SSLHighCipherEnable, zweb, "SSLHighCipherEnable", 0},
    {&ZWEB_CONFIG::CSPEnable, zweb, "CSPEnable", 0},
};

Outcome server(const char *action) { return init_script(apache::user_server_script, action); }

/// The folder of the default web share must be usable before the server is switched on.
bool web_share_is_usable() {
    char name[DEFAULT_SHARE_NAME_SIZE] = {};
    return Get_Default_Share_Name("defWeb", "Zweb", name) <= 0 ||
           Check_Share_Folder(fmt::format("/share/{}", name).c_str()) == 0;
}

bool is_port(int number) { return number >= 1 && number <= 65535; }

int set_external(const Number &setting, unsigned int value) {
    if (value > 65535)
        return -1;
    return zero_or_eio(setting.set(static_cast<int>(value)));
}

void listen_on(const char *file, int number) {
    set_apache_conf(file, "Listen", std::to_string(number).c_str(), 0);
}

void make_web_user() {
    if (Is_System_User(web_user))
        return;
    const Command useradd{"/usr/local/bin/useradd", "-u", 99,     "-g", 0,         "-c",
                          "Apache httpd user",      "-d", "/tmp", "-s", "/bin/sh", web_user};
    if (useradd.run().succeeded())
        Set_One_User_Quota(web_user, 0, 0, 1);
}

} // namespace

int Get_Zweb_Config(ZWEB_CONFIG *config) {
    const IniFile main{main_config};
    if (!main || !config)
        return -1;
    *config = {};
    for (const ConfigField &field : config_fields)
        config->*field.field = Number{field.section, field.key, field.fallback}.get(main);
    // Through four bytes, as the record has always been filled: "1.2.3" reads as "1.2".
    copy_text(config->SSLProtocol, 4, Text{zweb, "SSLProtocol", "1.2"}.get(main));
    copy_text(config->MaxSSLProtocol, 4, Text{"System", "MaxSSLProtocol", "1.2"}.get(main));
    return 1;
}

int Is_Zweb_Enabled() { return enabled.get(); }
int Get_Zweb_Port() { return port.get(); }
int Is_Zweb_SSL_Enabled() { return ssl_enabled.get(); }
int Get_Zweb_SSL_Port() { return ssl_port.get(); }

int Get_Zweb_Port_Ext() {
    const int stored = external_port.get();
    return stored > 0 ? stored : Get_Zweb_Port();
}

int Get_Zweb_SSL_Port_Ext() {
    const int stored = external_ssl_port.get();
    return stored > 0 ? stored : Get_Zweb_SSL_Port();
}

int Set_Zweb_Port_Ext(unsigned int value) { return set_external(external_port, value); }
int Set_Zweb_SSL_Port_Ext(unsigned int value) { return set_external(external_ssl_port, value); }

int Enable_Zweb(int enable) {
    if (enable && !web_share_is_usable())
        return -1;
    if (!enabled.set(enable))
        return -EIO;
    server("reload");
    return 0;
}

int Restart_Zweb(int enable, int number) {
    if (enable && !web_share_is_usable()) {
        server("restart");
        return -1;
    }
    App_Post_Process("webserver", enable ? "start" : "stop");
    if (!enabled.set(enable) || !port.set(number)) {
        server("restart");
        return -EIO;
    }
    listen_on(apache::main_conf, number);
    make_web_user();
    set_apache_conf(apache::main_conf, "User", web_user, 0);
    set_apache_conf(apache::main_conf, "Group", "administrators", 0);
    server("restart");
    return 0;
}

int Restart_Zweb_Graceful(int enable, int number) {
    if (enable && !web_share_is_usable())
        return -1;
    if (is_port(number)) {
        if (!port.set(number))
            return -EIO;
        listen_on(apache::main_conf, number);
    }
    const bool was_enabled = Is_Zweb_Enabled();
    if (enable && was_enabled)
        return server("reload_apache").wait_status();
    if (!enable && !was_enabled)
        return -1;
    if (!enabled.set(enable ? 1 : 0))
        return -EIO;
    return server("restart").wait_status();
}

int Enable_Zweb_SSL(int enable, int number) {
    if (!ssl_enabled.set(enable ? 1 : 0))
        return -EIO;
    if (is_port(number)) {
        listen_on(apache_ssl_conf, number);
        // Only "<VirtualHost _default_", its first 22 characters, is compared: the block's line has the old
        // port.
        set_apache_conf(apache_ssl_conf, fmt::format("<VirtualHost _default_:{}>", number).c_str(), nullptr,
                        22);
        if (!ssl_port.set(number))
            return -EIO;
    }
    apache::include_feature(apache_ssl_conf, enable != 0);
    return 0;
}

int Enabled_ZWeb_LOGO(int show) { return zero_or_eio(logo_shown.set(show)); }
