#include <ostra/netservices/pptp_server.h>

#include "core/file_edit.h"
#include "core/keys/main_conf.h"
#include "core/pppd_secrets.h"
#include "core/service.h"
#include "netservices/lan_device.h"
#include "netservices/render_pptp_server.h"
#include "netservices/vpn_records.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <cstddef>
#include <cstring>
#include <fmt/format.h>
#include <ostra/netservices/vpn_users.h>
#include <ostra/network/bonding.h>
#include <ostra/network/group_state.h>
#include <ostra/network/groups.h>
#include <ostra/network/interfaces.h>
#include <ostra/network/name_servers.h>
#include <ostra/platform/accounts.h>

using namespace ostra;
using namespace ostra::vpn;

static_assert(sizeof(PPTP_CONFIG) == 5584 && offsetof(PPTP_CONFIG, Client_IP1) == 4 &&
              offsetof(PPTP_CONFIG, Client_IP2) == 36 && offsetof(PPTP_CONFIG, Max_Client) == 68 &&
              offsetof(PPTP_CONFIG, Authentication) == 72 && offsetof(PPTP_CONFIG, Encryption) == 76 &&
              offsetof(PPTP_CONFIG, Broadcast) == 80 && offsetof(PPTP_CONFIG, Enable_Manual_DNS) == 84 &&
              offsetof(PPTP_CONFIG, Manual_DNS) == 88 && offsetof(PPTP_CONFIG, Status) == 120 &&
              offsetof(PPTP_CONFIG, Index) == 124 && offsetof(PPTP_CONFIG, Gateway) == 128 &&
              offsetof(PPTP_CONFIG, Allow_Connect) == 132 && offsetof(PPTP_CONFIG, Reconnect) == 136 &&
              offsetof(PPTP_CONFIG, Time_Stamp) == 144 && offsetof(PPTP_CONFIG, Profile_File) == 152 &&
              offsetof(PPTP_CONFIG, Name) == 217 && offsetof(PPTP_CONFIG, AccessCode) == 282 &&
              offsetof(PPTP_CONFIG, LocalIP) == 795 && offsetof(PPTP_CONFIG, VPN_GW) == 875 &&
              offsetof(PPTP_CONFIG, Server_Address) == 940 && offsetof(PPTP_CONFIG, interface) == 1194 &&
              offsetof(PPTP_CONFIG, interface_lan) == 1260 && offsetof(PPTP_CONFIG, Real_Address) == 1264 &&
              offsetof(PPTP_CONFIG, Country_Code) == 1393 && offsetof(PPTP_CONFIG, Last_Error) == 1396 &&
              offsetof(PPTP_CONFIG, Auth_User_Pass) == 1400 &&
              offsetof(PPTP_CONFIG, External_Config) == 1404 && offsetof(PPTP_CONFIG, Custom_Mask) == 5504 &&
              offsetof(PPTP_CONFIG, Mask) == 5508 && offsetof(PPTP_CONFIG, Imported) == 5512 &&
              offsetof(PPTP_CONFIG, Vendor) == 5516);

namespace {

constexpr char init_script_name[] = "vpn_pptp.sh";
constexpr char ppp_folder[] = "/etc/config/ppp";
constexpr char pptpd_conf[] = "/etc/config/ppp/pptpd.conf";
constexpr char options_pptpd[] = "/etc/config/ppp/options.pptpd";
constexpr char ppp_options[] = "/etc/config/ppp/options";
constexpr char chap_secrets[] = "/etc/config/ppp/chap-secrets";
constexpr char pap_secrets[] = "/etc/config/ppp/pap-secrets";
constexpr char chap_mark[] = "pptpd    &/etc/config/smbpasswd";
constexpr char pap_mark[] = "pptpd    @login";
constexpr char fallback_dns[] = "8.8.8.8";

constexpr Text vpn_interface = vpn_key("VPN", "interface").as_text("eth0");
constexpr Number vpn_interface_lan = vpn_key("VPN", "interface lan").as_number(0);

int pptp_script(const char *action) { return init_script(init_script_name, action).wait_status(); }

/// Replaces the server's own lines of a secrets file by one line for each user that may connect.
bool write_secrets(ZString path, std::string_view mark, const std::vector<std::string> &names,
                   std::string_view secret) {
    return static_cast<bool>(edit_file(
        path,
        [&](std::string_view text) {
            std::string edited;
            for (const std::string_view line : split_lines(text))
                if (!contains(line, mark))
                    append_line(edited, line);
            for (const std::string &name : names)
                edited += fmt::format("{}    pptpd    {}    *\n", quoted_secret_word(name), secret);
            return edited;
        },
        IfMissing::create));
}

/// The LAN number of a device in the advanced bonding layout: a bond's first member, a port's own number.
int lan_of_device(std::string_view device, int lan) {
    if (device.starts_with("bond")) {
        const std::string members = keys::bonding_member.in(std::string{device}).as_text().get();
        const size_t digit = members.find_first_of("0123456789");
        return digit == std::string::npos ? lan : leading_int(std::string_view{members}.substr(digit));
    }
    if (device.starts_with("eth"))
        return leading_int(device.substr(3));
    return lan;
}

std::string name_server() {
    char dns[64] = "";
    if (NIC_Get_Resolv(dns, sizeof dns) != 0 || dns[0] == '\0')
        return fallback_dns;
    return dns;
}

std::string device_of_lan(int lan) {
    char device[64] = "";
    (void)Get_VPN_Interface_By_Lan(lan, device, sizeof device);
    return device;
}

} // namespace

int Is_PPTP_Workable() {
    return exists("/usr/sbin/pppd") && exists("/usr/sbin/pptpd") && exists("/sbin/xtables-multi");
}

int Is_PPTP_Enable() {
    (void)ensure_files();
    return pptp_enabled.get();
}

int Enable_PPTP(int on) {
    if (!ensure_files() || !pptp_enabled.set(on != 0))
        return VPN_ERR_SETTING;
    return pptp_script(on ? "start" : "stop");
}

int Restart_PPTP() { return pptp_script("restart"); }
int Reload_PPTP() { return pptp_script("reload"); }

int Get_PPTP_Settings(PPTP_CONFIG *settings) {
    if (!settings)
        return -1;
    (void)ensure_files();
    *settings = PPTP_CONFIG{};
    pptp_server_read.read(IniFile{settings_file}, *settings);
    return static_cast<int>(strnlen(settings->interface, sizeof settings->interface));
}

int Set_PPTP_Settings(PPTP_CONFIG settings) {
    return ensure_files() && pptp_server_write.store(settings) ? 0 : VPN_ERR_SETTING;
}

int Init_PPTP_Conf(int debug) {
    PPTP_CONFIG settings{};
    (void)Get_PPTP_Settings(&settings);
    const std::string device = device_of_lan(settings.interface_lan);
    (void)pptp_interface.set(device);

    PptpServerData data;
    data.pool_first = address_numbers(field_text(settings.Client_IP1));
    data.pool_last = address_numbers(field_text(settings.Client_IP2))[3];
    data.device = device;
    data.broadcast = settings.Broadcast != 0;
    data.max_clients = settings.Max_Client;
    data.debug = debug == 1;
    data.authentication = settings.Authentication;
    data.encryption = settings.Encryption;
    data.dns = settings.Enable_Manual_DNS ? std::string{field_text(settings.Manual_DNS)} : name_server();
    const auto files = render_pptp_server(data);
    if (!files || !make_folders(ppp_folder, 0755) || !replace_file(pptpd_conf, files->pptpd_conf) ||
        !replace_file(options_pptpd, files->options) || !replace_file(ppp_options, "lock\n"))
        return VPN_ERR_FILE;
    return Init_PPTP_User_Conf();
}

int Init_PPTP_User_Conf() {
    const auto users = read_users();
    std::vector<std::string> names;
    for (const User &user : users.value_or(std::vector<User>{})) {
        // A tab or a line end would split the line; quotes and backslashes are escaped.
        if (!user.pptp || contains_any(user.name, "\t\r\n"))
            continue;
        if (Is_User_Enable(user.name.c_str()) == 1 && Is_User_Account_Expiry(user.name.c_str()) == 0)
            names.push_back(user.name);
    }
    if (!make_folders(ppp_folder, 0755) ||
        !write_secrets(chap_secrets, chap_mark, names, "&/etc/config/smbpasswd") ||
        !write_secrets(pap_secrets, pap_mark, names, "@login"))
        return VPN_ERR_FILE;
    return users ? 0 : VPN_ERR_FILE;
}

int Get_VPN_Interface(char *buffer, int size) {
    (void)ensure_files();
    int lan = vpn_interface_lan.get();
    if (lan < 0 || lan >= NIC_Count_Interface())
        lan = 0;
    if (!buffer || size < 1)
        return lan;
    if (NIC_Is_Advanced_Bonding_Support()) {
        (void)NIC_Get_Interface_By_Lan_Number(lan, buffer, size);
        return lan;
    }
    // With three interfaces and a lan mode there is no rule, and the buffer stays as it was.
    if (const auto device =
            lan_device(lan, NIC_Count_Interface(), NIC_Get_Bonding_NICs(), NIC_Get_Lan_Mode_Ex()))
        copy_text(buffer, size, *device);
    return lan;
}

int Set_VPN_Interface(const char *device, int lan) {
    if (!device || device[0] == '\0')
        return VPN_ERR_RANGE;
    if (NIC_Is_Advanced_Bonding_Support())
        lan = lan_of_device(device, lan);
    const bool written = ensure_files() && vpn_interface.set(device) && vpn_interface_lan.set(lan);
    return written ? 0 : VPN_ERR_SETTING;
}

int Get_VPN_Interface_By_Lan(int lan, char *buffer, int size) {
    if (!buffer || size < 1)
        return lan;
    if (lan >= 2001)
        copy_text(buffer, size, fmt::format("tun{}", lan));
    else if (lan >= 1001)
        copy_text(buffer, size, fmt::format("ppp{}", lan));
    else
        (void)NIC_Get_Interface_By_Lan_Number(lan, buffer, size);
    return lan;
}
