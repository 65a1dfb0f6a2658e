#include <ostra/sharing/ftp_conf.h>

#include "sharing/ftp_keys.h"
#include "sharing/ftp_root.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/path.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <algorithm>
#include <fmt/core.h>
#include <ostra/sharing/share_options.h>
#include <ostra/sharing/smb_features.h>
#include <unordered_map>

using namespace ostra;
using namespace ostra::ftp;

int allowanonymous = 0;

namespace {

constexpr char proftpd_conf[] = "/etc/config/proftpd.conf";
constexpr char chain_file[] = "/etc/config/stunnel/uca.pem";
/// Names and paths this long are left out rather than cut, since a cut one could name another folder.
constexpr size_t name_limit = 512;

enum class EntryKind { link, zeesync, other };

struct RootEntry {
    std::string name;
    EntryKind kind;
    std::string resolved; ///< the real path, or the path itself when it has none
};

struct FtpInput {
    FTP_TAG tag;
    std::string max_ssl_protocol;
    bool has_chain_file;
    std::vector<RootEntry> root;
    std::vector<ShareAccess> shares;
    std::vector<std::string> hidden;
    bool home_folders;
};

std::vector<RootEntry> gather_root(const std::string &root) {
    std::vector<RootEntry> entries;
    for (const std::string &name : list_folder(root).value_or(std::vector<std::string>{})) {
        const std::string path = fmt::format("{}/{}", root, name);
        const EntryKind kind = is_link(path)            ? EntryKind::link
                               : path == zeesync_folder ? EntryKind::zeesync
                                                        : EntryKind::other;
        entries.push_back({name, kind, real_path(path).value_or(path)});
    }
    return entries;
}

std::vector<std::string> gather_hidden_files() {
    VETO_FILE *array = nullptr;
    const int count = Sys_Get_Veto_Files(&array);
    const Malloced<VETO_FILE> owned{array};
    std::vector<std::string> entries;
    for (int index = 0; index < count && array; ++index)
        entries.emplace_back(field_text(array[index].name));
    return entries;
}

FtpInput gather() {
    const IniFile main{main_config};
    FtpInput input{};
    read_tag(main, input.tag);
    input.max_ssl_protocol = max_ssl_protocol.get(main).substr(0, 15);
    input.has_chain_file = exists(chain_file);
    input.shares = list_shares();
    // The root's links are brought up to date first: the blocks are rendered from what the root then holds.
    relink_root(field_text(input.tag.DefaultRoot), input.shares, Relink::afresh);
    input.root = gather_root(std::string{field_text(input.tag.DefaultRoot)});
    input.hidden = gather_hidden_files();
    input.home_folders = Is_Home_Folder_Enabled();
    return input;
}

/// A text inside double quotes, where the server takes a backslash to escape the next character.
std::string quoted(std::string_view text) { return backslash_escape(text, "\\\""); }

/// The same for a name or path of a block, which is left out when it is too long.
std::optional<std::string> quoted_name(std::string_view text) {
    if (text.size() >= name_limit)
        return std::nullopt;
    return quoted(text);
}

template <typename... Arguments>
void put(std::string &out, fmt::format_string<Arguments...> format, Arguments &&...arguments) {
    out += fmt::format(format, std::forward<Arguments>(arguments)...);
}

const char *on_off(bool on) { return on ? "on" : "off"; }

std::string character_set(int code_page) {
    switch (code_page) {
    case 999:
        return "UTF-8";
    case 437:
        return "ASCII";
    case 850:
    case 861:
        return "ISO8859-1";
    case 852:
        return "ISO8859-2";
    case 737:
        return "ISO8859-7";
    default:
        return fmt::format("CP{}", code_page);
    }
}

std::string tls_protocols(int mode, std::string_view max_protocol) {
    if (max_protocol < "1.3") {
        if (mode & FTP_SSL_TLS10)
            return "TLSv1 TLSv1.1 TLSv1.2";
        return mode & FTP_SSL_TLS11 ? "TLSv1.1 TLSv1.2" : "TLSv1.2";
    }
    if (mode & FTP_SSL_TLS10)
        return "TLSv1 TLSv1.1 TLSv1.2 TLSv1.3";
    if (mode & FTP_SSL_TLS11)
        return "TLSv1.1 TLSv1.2 TLSv1.3";
    return mode & FTP_SSL_TLS12 ? "TLSv1.2 TLSv1.3" : "TLSv1.3";
}

void render_tls(std::string &out, const FtpInput &input) {
    const int mode = input.tag.SslMode;
    if (mode & FTP_SSL_ENGINE)
        put(out, "TLSEngine\ton\nTLSProtocol\t{}\n", tls_protocols(mode, input.max_ssl_protocol));
    else
        out += "TLSEngine              off\n";
    put(out, "TLSRenegotiate\tnone\nTLSRequired            {}\n", on_off(!(mode & FTP_SSL_PLAIN_LOGIN)));
    out += "TLSRSACertificateFile  /etc/config/stunnel/backup.cert\n"
           "TLSRSACertificateKeyFile /etc/config/stunnel/backup.key\n";
    if (input.has_chain_file)
        put(out, "TLSCertificateChainFile {}\n", chain_file);
    out += "TLSOptions\t\tNoCertRequest NoSessionReuseRequired\n"
           "TLSVerifyClient\toff\n"
           "TLSServerCipherPreference  on\n"
           "TLSCipherSuite EECDH+CHACHA20:EECDH+AES128:RSA+AES128:EECDH+AES256:RSA+AES256:!MD5\n"
           "TLSCryptoDevice    all\n";
}

/// The folder that logins start in when not in their home folders: the custom root when one is set.
std::string_view login_root(const FTP_TAG &tag) {
    const std::string_view custom = field_text(tag.CustomRootPath);
    return tag.EnableCustomRoot && !custom.empty() ? custom : field_text(tag.DefaultRoot);
}

/// The folder below the root that NFS version 4 uses, which no FTP login may enter.
std::string nfs_v4_folder(const FTP_TAG &tag) {
    return fmt::format("{}/NFSv=4", field_text(tag.DefaultRoot));
}

/// Where logins start: in their home folders unless "Home" is "no", else in the login root.
std::string start_folder(const FTP_TAG &tag) {
    if (!equals_ignoring_case(field_text(tag.Home), "no"))
        return "~";
    return fmt::format("\"{}\"", quoted(login_root(tag)));
}

void render_global(std::string &out, const FtpInput &input) {
    const FTP_TAG &tag = input.tag;
    put(out,
        "ServerName\t\t\"{}\"\nServerType\t\tstandalone\nDefaultServer\t\t{}\nRootLogin\t\ton\n"
        "Port\t\t\t{}\nMaxInstances\t\t{}\nUser\t\t\t{}\nGroup\t\t\t{}\nDefaultRoot\t\t{}\n",
        quoted(field_text(tag.ServerName)), on_off(tag.Enable), tag.Port, tag.MaxInstances,
        field_text(tag.User), field_text(tag.Group), start_folder(tag));
    out += "Umask\t\t\t000\nShowSymlinks\t\toff\nAllowOverwrite\t\ton\nTimesGMT\t\t\toff\n"
           "UseReverseDNS\t\toff\nWtmpLog\t\t\toff\nAllowStoreRestart\ton\n";
    if (tag.BandwidthEnabled) {
        if (tag.UserMaxUpload)
            put(out, "TransferRate\tAPPE,STOR\t{}\n", tag.UserMaxUpload);
        if (tag.UserMaxDownload)
            put(out, "TransferRate     RETR\t\t{}\n", tag.UserMaxDownload);
    }
    out += "TransferLog\t\tNONE\nUseReverseDNS            off\nIdentLookups             off\n"
           "DisplayLogin \t\t/etc/config/welcome.msg\n";
    if (tag.CodePage != 999)
        put(out, "UseEncoding\tUTF-8 {} strict\n", character_set(tag.CodePage));
    else
        out += "UseEncoding\tUTF-8 UTF-8\n";
    render_tls(out, input);
    const bool range = tag.PassiveMode == FTP_PASSIVE_RANGE;
    put(out, "PassivePorts {} {}\n", range ? tag.PassiveStart : passive_start.fallback,
        range ? tag.PassiveEnd : passive_end.fallback);
    put(out, "MaxClientsPerUser \t{}\nEnableUserWanIp          {}\n", tag.MaxConnPerAccount,
        on_off(tag.EnableUserWanIp));
    if (field_text(tag.WanIp).size() > 6)
        put(out, "WanIp                    {}\n", field_text(tag.WanIp));
    out += "AllowForeignAddress\ton\nTimeoutLinger\t0\n";
    if (!tag.AllowAnonymous)
        out += "<Limit LOGIN>\n\tDenyGroup \"guest\"\n\tDenyUser \"guest\"\n</Limit>\n";
}

enum class Rule { deny, allow };

void render_accounts(std::string &out, const AccountNames &accounts, Rule rule, bool anonymous) {
    for (const std::string_view account : accounts) {
        const bool group = account.starts_with('@');
        const std::string_view name = group ? account.substr(1) : account;
        const auto escaped = quoted_name(name);
        if (!escaped || (rule == Rule::allow && !anonymous && name == "guest"))
            continue;
        put(out, "\t\t{}{}\t\"{}\"\n", rule == Rule::deny ? "Deny" : "Allow", group ? "Group" : "User",
            *escaped);
    }
}

std::string hidden_pattern(const std::vector<std::string> &entries, bool with_fifo) {
    const bool all_dot_files = std::ranges::find(entries, ".*") != entries.end();
    std::string pattern = all_dot_files ? "^\\\\..*" : "";
    for (const std::string &entry : entries) {
        if (all_dot_files && entry.starts_with('.'))
            continue;
        if (!pattern.empty())
            pattern += '|';
        if (entry.starts_with('.'))
            pattern += "^\\\\";
        pattern += entry.ends_with('*') ? quoted(entry.substr(0, entry.size() - 1)) + ".*" : quoted(entry);
    }
    if (with_fifo && !all_dot_files)
        pattern += entries.empty() ? "^\\\\.proftpd\\\\.fifo" : "|^\\\\.proftpd\\\\.fifo";
    return pattern;
}

void render_hide_files(std::string &out, const std::string &pattern) {
    if (!pattern.empty())
        put(out, "\tHideFiles \"({})$\"\n", pattern);
}

void render_deny(std::string &out, std::string_view path) {
    if (const auto escaped = quoted_name(path))
        put(out, "<Directory \"{}\">\n\t<Limit ALL>\n\t\tDenyAll\n\t</Limit>\n</Directory>\n\n", *escaped);
}

void render_share_block(std::string &out, const FtpInput &input, const ShareAccess &share,
                        std::string_view dir, bool is_homes) {
    const bool anonymous = input.tag.AllowAnonymous;
    put(out, "<Directory \"{}\">\n\t<Limit RNFR>\n", dir);
    render_accounts(out, share.read_only, Rule::deny, anonymous);
    render_accounts(out, share.read_write, Rule::allow, anonymous);
    render_accounts(out, share.invalid, Rule::deny, anonymous);
    out += "\t</Limit>\n";
    if (is_homes)
        out += "\t<Limit CWD CDUP>\n\t\tOrder\t\tDeny, Allow\n\t\tAllowALL\n\t</Limit>\n";
    out += "\t<Limit READ DIRS>\n\t\tOrder\t\tDeny, Allow\n";
    render_accounts(out, share.read_only, Rule::allow, anonymous);
    render_accounts(out, share.read_write, Rule::allow, anonymous);
    render_accounts(out, share.invalid, Rule::deny, anonymous);
    out += "\t</Limit>\n\t<Limit ALL>\n\t\tOrder\t\tDeny, Allow\n";
    render_accounts(out, share.read_write, Rule::allow, anonymous);
    render_accounts(out, share.invalid, Rule::deny, anonymous);
    out += "\t</Limit>\n";
    if (share.admin_only)
        out += "\t<Limit READ DELE RMD XRMD>\n\t\tOrder\t\tAllow, Deny\n\t\tAllowUser\t\"admin\"\n"
               "\t\tDenyAll\n\t</Limit>\n\tHideFiles (.*)$ user !admin\n";
    render_hide_files(out, hidden_pattern(input.hidden, input.tag.EnableCustomRoot));
    out += "</Directory>\n\n";
}

// Servers that match sections against the real path of a folder reach the share through the link but
// would find only the volume's deny block, so the share's rules are also given for its real path.
void render_share(std::string &out, const FtpInput &input, const RootEntry &link,
                  const std::vector<const ShareAccess *> &named, bool resolve) {
    const std::string root{field_text(input.tag.DefaultRoot)};
    for (const ShareAccess *listed : named) {
        const ShareAccess &share = *listed;
        const auto name = quoted_name(share.name);
        if (equals_ignoring_case(share.name, "printers") || !name)
            continue;
        const auto resolved = quoted_name(link.resolved);
        const std::string dir = fmt::format("{}/{}", quoted(root), *name);
        const bool is_homes = dir == "/share/homes";
        if (resolve) {
            if (resolved)
                render_share_block(out, input, share, *resolved, is_homes);
            continue;
        }
        render_share_block(out, input, share, dir, is_homes);
        if (resolved && link.resolved != root + '/' + share.name)
            render_share_block(out, input, share, *resolved, is_homes);
    }
}

/// The blocks of what the root folder holds; with `resolve`, as the anonymous section wants them, each under
/// its real path only.
void render_shares(std::string &out, const FtpInput &input, bool resolve) {
    const std::string root{field_text(input.tag.DefaultRoot)};
    std::unordered_map<std::string_view, std::vector<const ShareAccess *>> by_name;
    for (const ShareAccess &share : input.shares)
        by_name[share.name].push_back(&share);
    const std::vector<const ShareAccess *> none;
    for (const RootEntry &entry : input.root) {
        const auto named = by_name.find(entry.name);
        if (entry.kind == EntryKind::link)
            render_share(out, input, entry, named == by_name.end() ? none : named->second, resolve);
        else if (entry.kind == EntryKind::zeesync)
            put(out,
                "<Directory \"{}/Zeesync\">\n\t<Limit READ DIRS RNFR>\n\t\tOrder           Deny, Allow\n"
                "\t\tAllowAll\n\t</Limit>\n\t<Limit ALL>\n\t\tOrder           Deny, Allow\n\t\tDenyAll\n"
                "\t</Limit>\n</Directory>\n\n",
                quoted(root));
        else
            render_deny(out, resolve ? entry.resolved : root + '/' + entry.name);
    }
    render_deny(out, "/share/.proftpd.fifo");
    if (input.home_folders) {
        put(out, "<Directory \"{}/%H\">\n\t<Limit ALL>\n\t\tOrder\t\tDeny, Allow\n\t\tAllowALL\n\t</Limit>\n",
            quoted(root));
        render_hide_files(out, hidden_pattern(input.hidden, false));
        out += "</Directory>\n\n";
    }
}

void render_anonymous(std::string &out, const FtpInput &input) {
    const FTP_TAG &tag = input.tag;
    put(out, "<Anonymous {}>\n\tUser\t\t\t{}\n\tGroup\t\t\t{}\n\tUserAlias\t\tanonymous {}\n",
        login_root(tag), field_text(tag.User), field_text(tag.Group), field_text(tag.User));
    put(out, "\tRequireValidShell\toff\n\tMaxClients\t\t{}\n", tag.MaxAnonymous);
    render_shares(out, input, true);
    render_deny(out, nfs_v4_folder(tag));
    out += "</Anonymous>\n";
}

/// Values that stand unquoted in the file must be single words.
bool can_render(const FTP_TAG &tag) {
    return is_single_word(field_text(tag.User)) && is_single_word(field_text(tag.Group)) &&
           is_single_word(field_text(tag.WanIp)) && (!tag.AllowAnonymous || is_single_word(login_root(tag)));
}

std::optional<std::string> render(const FtpInput &input) {
    if (!can_render(input.tag))
        return std::nullopt;
    std::string out;
    render_global(out, input);
    render_shares(out, input, false);
    if (input.tag.AllowAnonymous)
        render_anonymous(out, input);
    render_deny(out, nfs_v4_folder(input.tag));
    return out;
}

} // namespace

int FTP_First_Create_Conf() {
    const FtpInput input = gather();
    allowanonymous = input.tag.AllowAnonymous;
    const auto text = render(input);
    if (!text)
        return -1;
    if (read_file(proftpd_conf).value_or("") == *text)
        return 1;
    return replace_file(proftpd_conf, *text, {.mode = 0644}) ? 0 : -1;
}

const char *get_ftp_character_set_str(int code_page, char *buffer, int size) {
    if (!buffer || size < 1)
        return "";
    copy_text(buffer, size, character_set(code_page));
    return buffer;
}

int set_ftp_codepage(FILE *stream, const char *directive, int code_page) {
    if (!stream || !directive)
        return -1;
    const std::string line = fmt::format("{}\t\t\t{}\n", directive, character_set(code_page).substr(0, 19));
    return fputs(line.c_str(), stream) >= 0 ? 0 : -1;
}

int ftp_link_valid(const char *name, const char *path, SMB_SHARE_INFO *list) {
    for (const SMB_SHARE_INFO *share = list; share && name && path; share = share->next)
        if (field_text(share->name) == name && field_text(share->path) == path)
            return 0;
    return -1;
}

int ftp_share_link_exist(FTP_TAG *tag, SMB_SHARE_INFO *share) {
    if (!tag || !share)
        return -1;
    const std::string root{field_text(tag->DefaultRoot)};
    const std::string_view name = field_text(share->name);
    for (const std::string &entry : list_folder(root).value_or(std::vector<std::string>{}))
        if (entry == name)
            if (const auto text = read_link(fmt::format("{}/{}", root, entry));
                text && fmt::format("{}/{}", root, *text) == share->path)
                return 0;
    return -1;
}
