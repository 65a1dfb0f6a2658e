#include <ostra/netservices/openvpn_server.h>

#include "core/service.h"
#include "netservices/render_openvpn.h"
#include "netservices/vpn_records.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <ostra/netservices/cloud_ddns.h>
#include <ostra/netservices/pptp_server.h>
#include <ostra/netservices/vpn_clients.h>
#include <ostra/netservices/vpn_users.h>
#include <ostra/network/name_servers.h>
#include <ostra/platform/identity.h>
#include <ostra/platform/util.h>
#include <unistd.h>

using namespace ostra;
using namespace ostra::vpn;

static_assert(
    sizeof(OPENVPN_CONFIG) == 5608 && offsetof(OPENVPN_CONFIG, Proto_Type) == 68 &&
    offsetof(OPENVPN_CONFIG, Port) == 72 && offsetof(OPENVPN_CONFIG, Max_Client) == 76 &&
    offsetof(OPENVPN_CONFIG, Encryption) == 80 && offsetof(OPENVPN_CONFIG, Redirect_Gateway) == 84 &&
    offsetof(OPENVPN_CONFIG, Broadcast) == 96 && offsetof(OPENVPN_CONFIG, Compress) == 100 &&
    offsetof(OPENVPN_CONFIG, Enable_Manual_DNS) == 104 && offsetof(OPENVPN_CONFIG, Manual_DNS) == 108 &&
    offsetof(OPENVPN_CONFIG, Management_Port) == 140 && offsetof(OPENVPN_CONFIG, Status) == 144 &&
    offsetof(OPENVPN_CONFIG, Index) == 148 && offsetof(OPENVPN_CONFIG, Gateway) == 152 &&
    offsetof(OPENVPN_CONFIG, Allow_Connect) == 156 && offsetof(OPENVPN_CONFIG, Reconnect) == 160 &&
    offsetof(OPENVPN_CONFIG, Debug) == 164 && offsetof(OPENVPN_CONFIG, Time_Stamp) == 168 &&
    offsetof(OPENVPN_CONFIG, Profile_File) == 176 && offsetof(OPENVPN_CONFIG, Name) == 241 &&
    offsetof(OPENVPN_CONFIG, AccessCode) == 306 && offsetof(OPENVPN_CONFIG, LocalIP) == 819 &&
    offsetof(OPENVPN_CONFIG, VPN_GW) == 899 && offsetof(OPENVPN_CONFIG, Server_Address) == 964 &&
    offsetof(OPENVPN_CONFIG, interface) == 1218 && offsetof(OPENVPN_CONFIG, interface_lan) == 1284 &&
    offsetof(OPENVPN_CONFIG, Real_Address) == 1288 && offsetof(OPENVPN_CONFIG, Country_Code) == 1417 &&
    offsetof(OPENVPN_CONFIG, Last_Error) == 1420 && offsetof(OPENVPN_CONFIG, Auth_User_Pass) == 1424 &&
    offsetof(OPENVPN_CONFIG, External_Config) == 1428 && offsetof(OPENVPN_CONFIG, Custom_Mask) == 5528 &&
    offsetof(OPENVPN_CONFIG, Mask) == 5532 && offsetof(OPENVPN_CONFIG, Imported) == 5536 &&
    offsetof(OPENVPN_CONFIG, Vendor) == 5540);

namespace {

constexpr char init_script_name[] = "vpn_openvpn.sh";
constexpr char server_conf[] = "/etc/openvpn/server.conf";
constexpr char ca_certificate[] = "/etc/openvpn/keys/ca.crt";
constexpr char zip_program[] = "/usr/local/sbin/zip";
constexpr char bundle[] = "/tmp/openvpn.zip";
constexpr char bundle_conf[] = "/tmp/openvpn.ovpn";
constexpr char bundle_readme[] = "/tmp/readme.txt";
constexpr char bundle_ca[] = "/tmp/ca.crt";
constexpr char placeholder[] = "OPENVPN_SERVER_IP";

/// The server's address in the bundle, kept between the calls of one build.
std::string bundle_server; // NOLINT(cert-err58-cpp): empty until a build sets it

int openvpn_script(const char *action) { return init_script(init_script_name, action).wait_status(); }

std::string name_server() {
    char dns[64] = "";
    return NIC_Get_Resolv(dns, sizeof dns) == 0 ? std::string{dns} : std::string{};
}

/// The server's address as the internet knows it: its cloud name, else its public address.
std::string public_name() {
    if (Is_ZAVODDNS_Enabled() == 1) {
        char host[256] = "", domain[256] = "";
        if (Get_ZAVODDNS_DNAME(host, sizeof host, domain, sizeof domain) == 0)
            return fmt::format("{}.{}", host, domain);
    }
    char address[256] = "";
    return Get_External_IP(address, sizeof address) == 0 && address[0] ? std::string{address} : placeholder;
}

/// Writes a file that must not exist yet, so that nothing planted at a fixed name in /tmp is followed.
Status write_new_file(ZString path, std::string_view content) {
    const Fd fd{open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)};
    if (!fd)
        return Status::from_errno();
    if (const Status written = write_all(fd.get(), content); !written)
        return written;
    return Status::of(fsync(fd.get()));
}

std::optional<std::string> client_text(int kind, int n) {
    OpenvpnClientData data;
    if (kind == 1) {
        OPENVPN_CONFIG settings{};
        (void)Get_OPENVPN_Settings(&settings);
        data.bundle = true;
        data.number = n;
        data.protocol = field_text(settings.Proto_Type);
        data.server = bundle_server.empty() ? std::string{placeholder} : bundle_server;
        data.port = settings.Port;
        data.encryption = settings.Encryption;
        data.compress = settings.Compress;
        data.debug = settings.Debug == 1;
    } else {
        OPENVPN_CONFIG profile{};
        (void)Get_OPENVPN_One_ClientSettings(n, &profile);
        data.number = n;
        data.protocol = field_text(profile.Proto_Type);
        data.server = field_text(profile.Server_Address);
        data.port = profile.Port;
        data.encryption = profile.Encryption;
        data.compress = profile.Compress;
        data.debug = profile.Debug == 1;
    }
    return render_openvpn_client(data);
}

} // namespace

namespace ostra::vpn {

std::string pptp_profile(int n) { return fmt::format("PPTP_CLIENT{}", n); }
std::string openvpn_profile(int n) { return fmt::format("OPENVPN_CLIENT{}", n); }

} // namespace ostra::vpn

int Is_OPENVPN_Workable() { return exists("/usr/sbin/openvpn") && exists("/sbin/xtables-multi"); }

int Is_OPENVPN_Enable() {
    (void)ensure_files();
    return openvpn_enabled.get();
}

int Enable_OPENVPN(int on) {
    if (!ensure_files() || !openvpn_enabled.set(on != 0))
        return VPN_ERR_SETTING;
    return openvpn_script(on ? "start" : "stop");
}

int Restart_OPENVPN() { return openvpn_script("restart"); }

int Get_OPENVPN_Settings(OPENVPN_CONFIG *settings) {
    if (!settings)
        return -1;
    (void)ensure_files();
    *settings = OPENVPN_CONFIG{};
    openvpn_server_read.read(IniFile{settings_file}, *settings);
    return static_cast<int>(strnlen(settings->interface, sizeof settings->interface));
}

int Set_OPENVPN_Settings(OPENVPN_CONFIG settings) {
    settings.Broadcast = 1;
    return ensure_files() && openvpn_server_write.store(settings) ? 0 : VPN_ERR_SETTING;
}

int Init_OPENVPN_Conf() {
    OPENVPN_CONFIG settings{};
    (void)Get_OPENVPN_Settings(&settings);
    OpenvpnServerData data;
    data.port = settings.Port;
    data.protocol = field_text(settings.Proto_Type);
    data.pool_first = field_text(settings.Client_IP1);
    data.pool_last = field_text(settings.Client_IP2);
    data.redirect_gateway = settings.Redirect_Gateway != 0;
    data.dns = settings.Enable_Manual_DNS ? std::string{field_text(settings.Manual_DNS)} : name_server();
    data.encryption = settings.Encryption;
    data.compress = settings.Compress;
    data.max_clients = settings.Max_Client;
    data.management_port = settings.Management_Port;
    char device[65] = "";
    (void)Get_VPN_Interface_By_Lan(settings.interface_lan, device, sizeof device);
    (void)openvpn_interface.set(device);
    const auto text = render_openvpn_server(data);
    return text && make_folders("/etc/openvpn", 0755) && replace_file(server_conf, *text) ? 0 : VPN_ERR_FILE;
}

int Generate_OPENVPN_Client_Conf(int kind, int n, const char *path) {
    const auto text = path ? client_text(kind, n) : std::nullopt;
    return text && replace_file(path, *text) ? 0 : VPN_ERR_FILE;
}

int Generate_OPENVPN_Client_Readme(const char *path) {
    if (!path)
        return VPN_ERR_FILE;
    const std::string server = bundle_server.empty() ? std::string{placeholder} : bundle_server;
    return replace_file(path, render_openvpn_readme(server)) ? 0 : VPN_ERR_FILE;
}

int Generate_OPENVPN_Download_Arch() {
    bundle_server = public_name();
    for (const char *path : {bundle, bundle_conf, bundle_readme, bundle_ca})
        (void)remove_file(path);
    const auto conf = client_text(1, 1);
    const bool conf_made = conf && write_new_file(bundle_conf, *conf);
    const int readme = write_new_file(bundle_readme, render_openvpn_readme(bundle_server)) ? 0 : VPN_ERR_FILE;
    const auto certificate = read_file(ca_certificate);
    const bool ca_made = certificate && write_new_file(bundle_ca, *certificate);
    const bool zipped = conf_made && ca_made &&
                        Command{zip_program, bundle, "ca.crt", "openvpn.ovpn", "readme.txt"}
                            .in_folder("/tmp")
                            .run()
                            .succeeded();
    for (const char *path : {bundle_conf, bundle_readme, bundle_ca})
        (void)remove_file(path);
    return zipped ? readme : VPN_ERR_FILE;
}
