#include <ostra/netservices/pptp_client_peers.h>

#include "core/file_edit.h"
#include "core/pppd_secrets.h"
#include "netservices/render_pptp_server.h"
#include "netservices/vpn_files.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <fmt/format.h>

using namespace ostra;
using namespace ostra::vpn;

namespace {

constexpr char ppp_folder[] = "/etc/config/ppp";
constexpr char peers_folder[] = "/etc/config/ppp/peers";
constexpr char chap_secrets[] = "/etc/config/ppp/chap-secrets";
constexpr char pap_secrets[] = "/etc/config/ppp/pap-secrets";
constexpr int pap = 1;
constexpr int mschap = 3;

std::string options_file(int n) { return fmt::format("{}/options.pptpclient{}", ppp_folder, n); }
std::string peers_file(int n) { return fmt::format("{}/pptpclient{}", peers_folder, n); }
std::string server_name(int n) { return fmt::format("pptpclient{}", n); }
const char *secrets_of(int authentication) { return authentication == pap ? pap_secrets : chap_secrets; }

/// The second field of a secrets line whose fields are separated by tabs.
std::string_view second_field(std::string_view line) {
    const auto fields = split(line, '\t');
    return fields.size() > 1 ? fields[1] : std::string_view{};
}

/// The profile number that a removal compares: one digit after "pptpclient", or two in a longer field.
bool names_profile_for_removal(std::string_view field, int n) {
    constexpr std::string_view prefix = "pptpclient";
    if (!field.starts_with(prefix))
        return false;
    const std::string_view digits = field.substr(prefix.size(), field.size() > prefix.size() + 1 ? 2 : 1);
    return digits == std::to_string(n);
}

/// The line of profile n with its password in clear, as pppd reads it; nothing when a text cannot stand
/// in the file.
std::optional<std::string> secret_line(int n, std::string_view name, std::string_view password) {
    if (!is_secret_text(name, password) || contains(name, "\t") || contains(password, "\t"))
        return std::nullopt;
    return fmt::format("{}\t{}\t{}\t*", quoted_secret_word(name), server_name(n),
                       quoted_secret_word(password));
}

} // namespace

int Generate_PPTP_Client_Option(int n, PPTP_CONFIG *profile) {
    if (!profile)
        return VPN_ERR_FILE;
    std::string text = "lock\nnoauth\nnobsdcomp\nnodeflate\nnoipdefault\n";
    switch (profile->Authentication) {
    case 1:
        text += "refuse-mschap-v2\nrefuse-eap\nrefuse-chap\nrefuse-mschap\n";
        break;
    case 2:
        text += "refuse-pap\nrefuse-eap\nrefuse-chap\nrefuse-mschap\n";
        break;
    case 3:
        text += "refuse-pap\nrefuse-mschap-v2\nrefuse-eap\nrefuse-chap\n";
        break;
    case 4:
        text += "refuse-pap\nrefuse-mschap-v2\nrefuse-eap\nrefuse-mschap\n";
        break;
    default:
        break;
    }
    return make_folders(ppp_folder, 0755) && replace_file(options_file(n), text) ? 0 : VPN_ERR_FILE;
}

int Delete_PPTP_Client_Option(int n) {
    (void)remove_file(options_file(n));
    return 0;
}

int Generate_PPTP_Client_Tunnel(int n, PPTP_CONFIG *profile) {
    if (!profile)
        return VPN_ERR_FILE;
    const auto server = record_text(profile->Server_Address);
    const auto name = record_text(profile->Name);
    if (!server || !name || !is_plain_host(*server) || !is_option_word(*name))
        return VPN_ERR_FILE;
    std::string text = fmt::format("pty \"pptp {} --nolaunchpppd --nohostroute\"\nname {}\nremotename {}\n",
                                   *server, *name, server_name(n));
    if (profile->Authentication != mschap) {
        if (profile->Encryption == 1)
            text += "require-mppe\n";
        else if (profile->Encryption == 2)
            text += "require-mppe-128\n";
    }
    text += fmt::format("file /etc/ppp/options.pptpclient{}\nipparam {}\n", n, server_name(n));
    if (profile->Gateway == 1 || profile->Allow_Connect == 1)
        text += "usepeerdns\n";
    text += fmt::format("unit {}\n", 1000 + n);
    return make_folders(peers_folder, 0755) && replace_file(peers_file(n), text) ? 0 : VPN_ERR_FILE;
}

int Delete_PPTP_Client_Tunnel(int n) {
    (void)remove_file(peers_file(n));
    return 0;
}

int Generate_PPTP_Client_Password(int n, PPTP_CONFIG *profile) {
    if (n < 1 || !profile)
        return -1;
    const auto code = record_text(profile->AccessCode);
    const auto name = record_text(profile->Name);
    if (!code || code->empty() || !name)
        return -1;
    const auto password = decode_access_code(*code);
    const auto line = password ? secret_line(n, *name, *password) : std::nullopt;
    if (!line)
        return -1;
    const char *path = secrets_of(profile->Authentication);
    if (!make_folders(ppp_folder, 0755) || !create_if_missing(path, 0600))
        return VPN_ERR_FILE;
    // The profile's line is replaced whole, so that a new login name is taken too.
    return set_secret_line(path, server_name(n), *line) ? 0 : -1;
}

int _find_passwd_pptpclient(int n) {
    const auto text = read_file(chap_secrets);
    if (!text)
        return 0;
    const std::string name = server_name(n);
    for (const std::string_view line : split_lines(*text))
        if (second_field(line) == name)
            return 1;
    return 0;
}

int _update_passwd_pptpclient(int n, const char *password) {
    if (!password || !is_secret_text("", password) || contains(password, "\t"))
        return VPN_ERR_FILE;
    const std::string name = server_name(n);
    bool replaced = false;
    const Status stored = edit_file(
        chap_secrets,
        [&](std::string_view text) {
            std::string edited;
            for (const std::string_view line : split_lines(text)) {
                if (second_field(line) != name) {
                    append_line(edited, line);
                    continue;
                }
                replaced = true;
                const std::string_view login = line.substr(0, line.find('\t') + 1);
                append_line(edited, fmt::format("{}{}\t{}\t*", login, name, quoted_secret_word(password)));
            }
            return edited;
        },
        IfMissing::fail, owner_only);
    if (!stored)
        return replaced || exists(chap_secrets) ? VPN_ERR_FILE : 0;
    return replaced ? 1 : 0;
}

int Delete_PPTP_Client_Password(int n, int kind) {
    const ConfigLock lock;
    if (!lock)
        return VPN_ERR_LOCK;
    const Status stored = edit_file(secrets_of(kind), [&](std::string_view text) {
        std::string edited;
        for (const std::string_view line : split_lines(text))
            if (!line.empty() && !names_profile_for_removal(second_field(line), n))
                append_line(edited, line);
        return edited;
    });
    return stored ? 0 : VPN_ERR_FILE;
}
