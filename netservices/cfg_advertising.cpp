#include <ostra/netservices/advertising.h>

#include "core/service.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/file.h"

#include <fmt/format.h>
#include <ostra/system/identity.h>

using namespace ostra;

namespace {

constexpr char bonjour[] = "Bonjour Service";

constexpr Switch advertising{bonjour, "Enable", Default::on, OnWhen::not_false};

/// One announced service: its switch, the key of its advertised name and how the name is made from the
/// server name.
struct Slot {
    BONJOUR_SERVICE BONJOUR_SERVICE_SETTING::*member;
    Number announced;
    Text name;
    const char *suffix;
    size_t longest;
};

constexpr size_t web_name_length = 35;
constexpr size_t name_length = 31;

constexpr Slot slots[] = {
    {&BONJOUR_SERVICE_SETTING::web, {bonjour, "Web", 1}, {bonjour, "Web Service Name"}, "", web_name_length},
    {&BONJOUR_SERVICE_SETTING::samba,
     {bonjour, "SAMBA", 1},
     {bonjour, "SAMBA Service Name"},
     "",
     name_length},
    {&BONJOUR_SERVICE_SETTING::afp, {bonjour, "AFP", 0}, {bonjour, "AFP Service Name"}, "(AFP)", name_length},
    {&BONJOUR_SERVICE_SETTING::ssh, {bonjour, "SSH", 0}, {bonjour, "SSH Service Name"}, "(SSH)", name_length},
    {&BONJOUR_SERVICE_SETTING::ftp, {bonjour, "FTP", 0}, {bonjour, "FTP Service Name"}, "(FTP)", name_length},
    {&BONJOUR_SERVICE_SETTING::https,
     {bonjour, "HTTPS", 0},
     {bonjour, "HTTPS Service Name"},
     "(HTTPS)",
     name_length},
    {&BONJOUR_SERVICE_SETTING::upnp,
     {bonjour, "UPNP", 0},
     {bonjour, "UPNP Service Name"},
     "(DLNA)",
     name_length},
    {&BONJOUR_SERVICE_SETTING::zmobile,
     {bonjour, "ZMobile", 1},
     {bonjour, "ZMobile Service Name"},
     "(Apps)",
     name_length},
    {&BONJOUR_SERVICE_SETTING::csco,
     {bonjour, "CSCO", 0},
     {bonjour, "CSCO Service Name"},
     "(csco-sb)",
     name_length},
};

/// The server name as a buffer of 64 bytes holds it.
std::string server_name() {
    char name[64] = "";
    if (Get_Server_Name(name, sizeof name) < 0)
        name[0] = '\0';
    return std::string{field_text(name)};
}

/// A name that can stand as a value: ended within its field, and without a line break.
std::optional<std::string_view> storable_name(const BONJOUR_SERVICE &service) {
    const std::optional<std::string_view> name = record_text(service.name);
    if (!name || name->find_first_of("\r\n") != std::string_view::npos)
        return std::nullopt;
    return name;
}

/// Stores the switches, and the names with the advertising switch when `whole`, in one write.
int store_bonjour(const BONJOUR_SERVICE_SETTING *setting, bool whole) {
    if (!setting)
        return -EIO;
    IniFile main = IniFile::for_writing(main_config);
    if (!main)
        return -EIO;
    for (const Slot &slot : slots) {
        const BONJOUR_SERVICE &service = setting->*slot.member;
        slot.announced.set(main, service.enable);
        if (!whole)
            continue;
        const std::optional<std::string_view> name = storable_name(service);
        if (!name)
            return -EIO;
        slot.name.set(main, std::string{*name});
    }
    if (whole)
        advertising.set(main, setting->enable != 0);
    return main.save() ? 0 : -EIO;
}

/// A daemon with a switch of its own and the init script that reads it.
struct SwitchedDaemon {
    Switch enabled;
    const char *script;
};

constexpr SwitchedDaemon upnp_daemon{{"UPnP Service", "Enable", Default::on, OnWhen::not_false}, "upnpd.sh"};
constexpr SwitchedDaemon finder{{"Zfinder", "Enable", Default::on, OnWhen::not_false}, "bcclient.sh"};

int switch_daemon(const SwitchedDaemon &daemon, int on) {
    if (!daemon.enabled.set(on != 0))
        return -EIO;
    return init_script(daemon.script, on ? "restart" : "stop").wait_status();
}

} // namespace

int Get_Bonjour_Service_Setting(BONJOUR_SERVICE_SETTING *setting) {
    if (!setting)
        return -1;
    const IniFile main{main_config};
    const std::string server = server_name();
    for (const Slot &slot : slots) {
        BONJOUR_SERVICE &service = setting->*slot.member;
        service.enable = slot.announced.get(main);
        const std::string name = fmt::format("{}{}", server, slot.suffix);
        copy_text(service.name, std::string_view{name}.substr(0, slot.longest));
    }
    setting->enable = advertising.get(main) ? 1 : 0;
    return 0;
}

int Set_Bonjour_Service_Setting(const BONJOUR_SERVICE_SETTING *setting) {
    return store_bonjour(setting, true);
}
int Set_Bonjour_Service_Setting_For_Quick(const BONJOUR_SERVICE_SETTING *setting) {
    return store_bonjour(setting, false);
}

int Restart_Bonjour_Service() {
    (void)init_script("bonjour.sh", "restart");
    return 0;
}
int Reload_Bonjour_Service() {
    (void)init_script("bonjour.sh", "reload");
    return 0;
}

int Is_Avahi_Available() { return exists("/usr/sbin/avahi-daemon") ? 1 : 0; }

int Is_UPnP_Enabled() { return upnp_daemon.enabled.get() ? 1 : 0; }
int Enable_UPnP(int on) { return switch_daemon(upnp_daemon, on); }
int Is_Zfinder_Enabled() { return finder.enabled.get() ? 1 : 0; }
int Enable_Zfinder(int on) { return switch_daemon(finder, on); }
