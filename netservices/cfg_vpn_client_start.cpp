#include <ostra/netservices/vpn_clients.h>

#include "core/events.h"
#include "core/ipv4_routes.h"
#include "core/service.h"
#include "netservices/render_openvpn.h"
#include "netservices/render_pptp_server.h"
#include "netservices/vpn_records.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <fmt/format.h>
#include <functional>
#include <ostra/netservices/vpn_options.h>
#include <ostra/platform/encoders.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostra;
using namespace ostra::vpn;

namespace {

constexpr char peers_folder[] = "/etc/ppp/peers";
constexpr char clients_folder[] = "/etc/config/openvpn/clients";
constexpr char login_file[] = "/etc/openvpn/openvpn_client_login.txt";
constexpr char no_gateway[] =
    "[VPN Client] The VPN client connection failed, please check the network settings.";
constexpr unsigned pptp_settle_seconds = 4;
constexpr unsigned openvpn_settle_seconds = 1;
constexpr size_t password_size = 512;

constexpr char pptp_template[] =
    "pty\nunit\nipparam\nusepeerdns\nrequire-mppe\nrequire-mppe-128\nlock\nnoauth\n"
    "nobsdcomp\nnodeflate\nnoipdefault\nrefuse-pap\nrefuse-eap\nrefuse-chap\n"
    "refuse-mschap\nrefuse-mschap-v2\nplugin /usr/lib/ppp_ext.so\nprofile";
constexpr char openvpn_template[] =
    "dev\nproto\nremote\nclient\nnobind\ncipher\ncomp-lzo\nwritepid\nreneg-sec 0\ntls-cipher\ntls-exit\n"
    "remap-usr1 SIGTERM\nconnect-retry-max 1\nauth-retry nointeract\nresolv-retry infinite\nroute-noexec\n"
    "auth-user-pass\nscript-security 3\nup /etc/openvpn/openvpn_up\ndown /etc/openvpn/openvpn_down\n"
    "daemon openvpn-client\n";

/// An option list that is freed when it goes.
class Options {
public:
    explicit Options(VPN_OPTION *list) : list_{list} {}
    ~Options() { del_vpn_option(list_, nullptr, nullptr); }
    Options(const Options &) = delete;
    Options &operator=(const Options &) = delete;
    explicit operator bool() const { return list_ != nullptr; }
    VPN_OPTION *get() const { return list_; }
    void set(const char *name, const std::string &value, int kind = 0) {
        if (VPN_OPTION *first = add_vpn_option(list_, name, value.c_str(), kind, 0))
            list_ = first;
    }
    void remove(const char *name) { list_ = del_vpn_option(list_, name, nullptr); }
    void override_for(int n) { list_ = Override_OPENVPN_Option(list_, n); }

private:
    VPN_OPTION *list_;
};

/// Makes sure that `path` is a folder, removing anything else of that name first.
bool ensure_folder(ZString path) {
    if (is_folder(path))
        return true;
    (void)remove_file(path);
    return static_cast<bool>(make_folders(path, 0755));
}

/// The state of a profile's connection, and its switch, in one write.
void set_connection_state(const std::string &section, bool on, int status, bool starting) {
    IniFile file = IniFile::for_writing(settings_file);
    pptp_enabled.in(section).set(file, on);
    client_status.in(section).set(file, status);
    if (starting) {
        client_local_ip.in(section).set(file, "");
        client_last_error.in(section).set(file, 0);
    }
    (void)file.save();
}

/// Runs a client starter as the unit's starters expect: the route rule for the preload library, no output,
/// a file-creation mask of 0 and the root folder, all in the child only. The status is as zavo_exec's; a
/// starter ended by a signal has failed.
Outcome run_starter(const std::string &gateway, std::initializer_list<Argument> starter) {
    Command command{"/bin/sh", "-c", "umask 0 && exec \"$0\" \"$@\""};
    for (const Argument &word : starter)
        command.add(word);
    return command.environment("ROUTE_RULE", fmt::format("0,0,3,{}", gateway))
        .environment("LD_PRELOAD", "/usr/lib/libapproute.so")
        .environment("PATH", "/bin:/sbin:/usr/bin:/usr/sbin:/usr/bin/X11:/usr/local/sbin")
        .in_folder("/")
        .run();
}

/// Moves a profile to "connecting" and runs its starter; a starter that failed switches the profile off.
/// 0 when it started, 1 when it failed, -2101 when no child process could be made. `ended` runs as soon as
/// the starter has ended.
int start_profile(const std::string &section, const std::string &gateway,
                  std::initializer_list<Argument> starter, const std::function<void()> &ended = {}) {
    set_connection_state(section, true, 2, true);
    const Outcome started = run_starter(gateway, starter);
    if (ended)
        ended();
    if (started.started() && started.exit_status() == 0)
        return 0;
    set_connection_state(section, false, 0, false);
    return started.started() ? 1 : VPN_ERR_FILE;
}

/// A login file of the OpenVPN client: the name, a line feed and the decoded password, readable by its
/// owner only.
bool write_login(ZString path, const OPENVPN_CONFIG &profile) {
    const auto name = record_text(profile.Name);
    const auto code = record_text(profile.AccessCode);
    const auto password = code ? decode_access_code(*code) : std::nullopt;
    return name && password && !has_line_break(*name) && !has_line_break(*password) &&
           replace_file(path, fmt::format("{}\n{}", *name, *password), owner_only);
}

std::optional<std::string> gateway_or_warn() {
    const Malloced<char> gateway{get_real_default_gateway()};
    if (!gateway) {
        (void)log_event(LOG_EVENT_WARNING, no_gateway);
        return std::nullopt;
    }
    return std::string{gateway.get()};
}

std::string ca_file(int n) { return fmt::format("/etc/config/vpn_client/ca_{:02d}.crt", n); }

bool is_filled_regular_file(ZString path) {
    const auto info = file_info(path);
    return info && S_ISREG(info->st_mode) && info->st_size > 0;
}

} // namespace

namespace ostra::vpn {

std::optional<std::string> decode_access_code(std::string_view access_code) {
    unsigned char clear[password_size];
    if (access_code.empty())
        return std::string{};
    // Room is kept for the NUL that the password had in its field.
    const int length = b64_Decode_Ex(access_code.data(), static_cast<int>(access_code.size()), clear,
                                     static_cast<int>(sizeof clear) - 1);
    if (length < 0)
        return std::nullopt;
    const std::string_view decoded{reinterpret_cast<const char *>(clear), static_cast<size_t>(length)};
    return std::string{decoded.substr(0, decoded.find('\0'))};
}

} // namespace ostra::vpn

char *get_real_default_gateway() {
    for (const Ipv4Route &route : ipv4_routes()) {
        const std::string_view device = route.device;
        if (device.starts_with("ppp") || device.starts_with("tun") || device.starts_with("tap"))
            continue;
        constexpr uint32_t up_gateway = 0x3;
        if (route.destination != 0 || (route.flags & up_gateway) != up_gateway)
            return nullptr;
        return malloc_copy(fmt::format("{:08X}", route.gateway));
    }
    return nullptr;
}

int Stop_PPTP_Client(int n) { return init_script("vpn_pptp_client.sh", "stop", n).wait_status(); }
int Stop_OPENVPN_Client(int n) { return init_script("vpn_openvpn_client.sh", "stop", n).wait_status(); }

int Generate_PPTP_Config(PPTP_CONFIG *profile, const char *path) {
    if (!profile || !path)
        return VPN_ERR_FILE;
    const auto server = record_text(profile->Server_Address);
    Options options{read_vpn_content(pptp_template)};
    if (!server || !is_plain_host(*server) || !options)
        return VPN_ERR_FILE;
    const int index = profile->Index;
    options.set("pty", fmt::format("\"pptp {} --nolaunchpppd --nohostroute\"", *server));
    options.set("unit", std::to_string(index + 1000));
    options.set("ipparam", fmt::format("pptpclient{}", index));
    constexpr const char *allowed[] = {"refuse-chap", "refuse-pap", "refuse-mschap-v2", "refuse-mschap"};
    if (profile->Authentication >= 0 && profile->Authentication < 4)
        options.remove(allowed[profile->Authentication]);
    if (profile->Encryption != 1)
        options.remove("require-mppe");
    if (profile->Encryption != 2)
        options.remove("require-mppe-128");
    options.set("profile", std::to_string(index));
    return write_vpn_config(options.get(), path) == 1 ? 0 : VPN_ERR_FILE;
}

int Generate_OPENVPN_Config(OPENVPN_CONFIG *profile, const char *path) {
    if (!profile || !path)
        return VPN_ERR_FILE;
    const auto server = record_text(profile->Server_Address);
    Options options{read_vpn_content(openvpn_template)};
    if (!server || !is_plain_host(*server) || !options)
        return VPN_ERR_FILE;
    const int index = profile->Index;
    options.set("dev", fmt::format("tun{}", 2000 + index));
    options.set("proto", equals_ignoring_case(field_text(profile->Proto_Type), "tcp") ? "tcp" : "udp");
    options.set("remote", fmt::format("{} {}", *server, profile->Port));
    options.set("auth-user-pass", fmt::format("{}/client{}.auth", clients_folder, index));
    options.set("cipher", openvpn_cipher(profile->Encryption));
    if (profile->Encryption == 0)
        options.remove("tls-cipher");
    else
        options.set("tls-cipher", openvpn_tls_ciphers);
    options.set("writepid", fmt::format("/var/run/openvpn.client{}.pid", index));
    if (profile->Compress != 1)
        options.remove("comp-lzo");
    options.set("plugin", fmt::format("/usr/lib/vpn_ext.so {}", index));
    if (const std::string ca = ca_file(index); is_filled_regular_file(ca)) {
        const auto certificate = read_file(ca);
        if (!certificate)
            return VPN_ERR_FILE;
        options.set("ca", std::string{trim(*certificate)}, 1);
    }
    return write_vpn_config(options.get(), path) == 1 ? 0 : VPN_ERR_FILE;
}

int Generate_OPENVPN_Client_Login(OPENVPN_CONFIG *profile) {
    if (!profile)
        return VPN_ERR_FILE;
    if (profile->Name[0] == '\0')
        return 0;
    return make_folders("/etc/openvpn", 0755) && write_login(login_file, *profile) ? 0 : VPN_ERR_FILE;
}

int Start_PPTP_Client(int n, PPTP_CONFIG *profile) {
    if (!profile)
        return VPN_ERR_FILE;
    (void)Stop_PPTP_Client(n);
    sleep(pptp_settle_seconds);
    const auto gateway = gateway_or_warn();
    if (!gateway)
        return 2;
    const std::string peers = fmt::format("{}/pptpclient{}", peers_folder, n);
    if (!ensure_folder(peers_folder))
        return VPN_ERR_FILE;
    if (profile->External_Config[0] == '\0' && Generate_PPTP_Config(profile, peers.c_str()) != 0)
        return VPN_ERR_FILE;
    return start_profile(pptp_profile(n), *gateway, {"/usr/sbin/pppdclient", "file", peers});
}

int Start_OPENVPN_Client(int n, OPENVPN_CONFIG *profile) {
    if (!profile)
        return VPN_ERR_FILE;
    (void)Stop_OPENVPN_Client(n);
    sleep(openvpn_settle_seconds);
    const auto gateway = gateway_or_warn();
    if (!gateway)
        return 2;
    if (!ensure_folder(clients_folder))
        return VPN_ERR_FILE;
    const auto external = record_text(profile->External_Config);
    if (!external)
        return VPN_ERR_FILE;
    std::string path{*external};
    if (path.empty()) {
        path = fmt::format("{}/client{}", clients_folder, n);
        if (const auto ca = file_info(ca_file(n));
            ca && S_ISREG(ca->st_mode) && Generate_OPENVPN_Config(profile, path.c_str()) != 0)
            return VPN_ERR_FILE;
    }
    {
        Options options{read_vpn_config(path.c_str())};
        if (!options)
            return VPN_ERR_FILE;
        options.override_for(n);
        if (write_vpn_config(options.get(), path.c_str()) != 1)
            return VPN_ERR_FILE;
    }
    const std::string auth = fmt::format("{}/client{}.auth", clients_folder, n);
    if (profile->Auth_User_Pass && !write_login(auth, *profile))
        return VPN_ERR_FILE;
    return start_profile(openvpn_profile(n), *gateway,
                         {"/usr/sbin/openvpnclient", "--config", path, "--cd", clients_folder},
                         [&] { (void)remove_file(auth); });
}
