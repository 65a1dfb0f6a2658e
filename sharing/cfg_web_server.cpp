#include <ostra/sharing/web_server.h>

#include "core/keys/main_conf.h"
#include "core/record.h"
#include "core/service.h"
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

constexpr Key zweb_key(ZString name) { return Key{zweb, name}; }
constexpr Key enable_ssl = zweb_key("Enable_SSL");
constexpr Key ext_port = zweb_key("ExtPort");
constexpr Key ext_ssl_port = zweb_key("ExtSSLPort");

constexpr Number enabled = keys::zweb_enable.as_number(0);
constexpr Number port = keys::zweb_port.as_number(80);
constexpr Number ssl_enabled = enable_ssl.as_number(1);
constexpr Number ssl_port = keys::zweb_ssl_port.as_number(8081);
constexpr Number external_port = ext_port.as_number(0);
constexpr Number external_ssl_port = ext_ssl_port.as_number(0);
constexpr Switch logo_shown{"Index", "ZWeb_LOGO", Default::off, OnWhen::is_true};
constexpr Text ssl_protocol = zweb_key("SSLProtocol").as_text("1.2");
constexpr Text max_ssl_protocol = keys::max_ssl_protocol.as_text("1.2");

/// The record as Get_Zweb_Config fills it; a missing key reads as 0 unless it says otherwise.
constexpr Field<ZWEB_CONFIG> config_fields[] = {
    {&ZWEB_CONFIG::Enable, keys::zweb_enable.as_number(0)},
    {&ZWEB_CONFIG::Port, keys::zweb_port.as_number(0)},
    {&ZWEB_CONFIG::SSL_Port, keys::zweb_ssl_port.as_number(0)},
    {&ZWEB_CONFIG::Enable_SSL, enable_ssl.as_number(0)},
    {&ZWEB_CONFIG::Enable_WebDAV, keys::zweb_webdav.as_number(0)},
    {&ZWEB_CONFIG::Enable_WebDAV_Dedicated, zweb_key("Enable_WebDAV_Dedicated").as_number(1)},
    {&ZWEB_CONFIG::Enable_User_Permission, keys::zweb_user_permission.as_number(0)},
    {&ZWEB_CONFIG::Clients, zweb_key("Clients").as_number(0)},
    {&ZWEB_CONFIG::MaxClients, zweb_key("MaxClients").as_number(0)},
    {&ZWEB_CONFIG::MinClients, zweb_key("MinClients").as_number(0)},
    {&ZWEB_CONFIG::WebDAV_Port, zweb_key("WebDAV_Port").as_number(5000)},
    {&ZWEB_CONFIG::WebDAV_SSL_Port, zweb_key("WebDAV_SSL_Port").as_number(5001)},
    {&ZWEB_CONFIG::WebAccessPort, keys::web_access_port.as_number(0)},
    {&ZWEB_CONFIG::ExtPort, ext_port.as_number(0)},
    {&ZWEB_CONFIG::ExtSSLPort, ext_ssl_port.as_number(0)},
    {&ZWEB_CONFIG::IframeEnable, zweb_key("Iframe Enable").as_number(1)},
    {&ZWEB_CONFIG::ForceSSL, zweb_key("Force SSL").as_number(0)},
    {&ZWEB_CONFIG::WebDAV_Port_Enable, zweb_key("WebDAV_Port_Enable").as_number(1)},
    {&ZWEB_CONFIG::WebDAV_SSL_Port_Enable, zweb_key("WebDAV_SSL_Port_Enable").as_number(1)},
    {&ZWEB_CONFIG::HTTPCompress, zweb_key("HTTPCompress").as_number(1)},
    {&ZWEB_CONFIG::XContentType, zweb_key("XContentType").as_number(0)},
    {&ZWEB_CONFIG::SSLHighCipherEnable, zweb_key("SSLHighCipherEnable").as_number(0)},
    {&ZWEB_CONFIG::CSPEnable, zweb_key("CSPEnable").as_number(0)},
};
constexpr Fields<ZWEB_CONFIG> config_record{config_fields};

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
    *config = config_record.read(main);
    // Through four bytes, as the record has always been filled: "1.2.3" reads as "1.2".
    copy_text(config->SSLProtocol, 4, ssl_protocol.get(main));
    copy_text(config->MaxSSLProtocol, 4, max_ssl_protocol.get(main));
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
