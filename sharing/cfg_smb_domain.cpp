#include <ostra/sharing/smb_domain.h>

#include "sharing/smb_conf.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/replace_file.h"

#include <algorithm>
#include <cstdio>
#include <fmt/core.h>
#include <ostra/platform/accounts.h>
#include <ostra/platform/quota.h>
#include <ostra/platform/volumes.h>
#include <ostra/sharing/afp.h>
#include <ostra/sharing/ftp_service.h>
#include <ostra/sharing/smb_service.h>
#include <ostra/system/identity.h>
#include <unistd.h>

using namespace ostra;

static_assert(sizeof(OU_ENTRY) == 2048);

namespace {

constexpr char setup_script[] = "/usr/bin/setup_smb.sh";
constexpr char setup_log[] = "/home/httpd/cgi-bin/setup_smb.debug";
constexpr char skip_remove[] = "/tmp/skip_remove";
constexpr char ldbsearch[] = "/usr/local/samba/bin/ldbsearch";
constexpr char ou_list_link[] = "/tmp/.ou_list_tmp";
/// In /tmp.
constexpr char own_ou_cache_name[] = ".nas_ou";
constexpr char idmap_file[] = "/usr/local/samba/var/locks/winbindd_idmap.tdb";

constexpr Text security{"global", "security", "", smb_conf};
constexpr Text realm{"global", "realm", "", smb_conf};
constexpr Text workgroup_name{"global", "workgroup", "", smb_conf};
constexpr Text separator{"global", "winbind separator", "\\", smb_conf};
constexpr Text password_server{"global", "password server", "", smb_conf};
constexpr Text server_role{"global", "server role", "auto", smb_conf_in_config};
constexpr Text ads_ou{"global", "ads ou", "", smb_conf};
constexpr Text volume_path{"global", "default volume path", "", smb_conf};
constexpr Text kdc{"realms", "kdc", "", "/etc/config/krb5.conf"};
constexpr Text stored_separator{"Samba", "winbind separator"};
constexpr Switch register_dns{"Samba", "register dns", Default::off, OnWhen::not_false};
constexpr Switch trusted_domain{"Samba", "Trusted Domain", Default::off, OnWhen::not_false};
constexpr Switch ou_filter{"Samba", "OU filter", Default::off, OnWhen::not_false};
constexpr Text dns_servers[] = {{"Network", "Domain Name Server 1"}, {"Network", "Domain Name Server 2"}};

int security_type(std::string_view text) {
    constexpr std::pair<std::string_view, int> types[] = {
        {"USER", SMB_ALONE}, {"DOMAIN", SMB_DOMAIN}, {"ADS", SMB_ADS}};
    for (const auto &[name, type] : types)
        if (equals_ignoring_case(text, name))
            return type;
    return -1;
}

int server_type() {
    int type = -1;
    Get_MS_Server_Type(&type);
    return type;
}

/// The result of a reader: the length of what it copied, or -EINVAL without a buffer.
int copy_read(char *buf, int size, std::string_view value) {
    return buf ? copy_text(buf, size, value) : -EINVAL;
}

/// The flag that keeps the domain users' rights counts only when root left it: every account may write to
/// /tmp.
bool skipping_removal() {
    const auto info = link_info(skip_remove);
    return info && S_ISREG(info->st_mode) && info->st_uid == 0;
}

void drop_domain_rights_reporting() {
    if (Remove_Domain_User_Share_Privilege() < 0)
        fputs("Remove all domain users and groups failed !\n", stderr);
}

int run_setup(std::initializer_list<Argument> arguments) {
    return Command{setup_script}.add(arguments).run().exit_status();
}

/// Whether joining `domain` and `workgroup` leaves the domain the unit is in now.
bool leaves_current_domain(const char *domain, const char *workgroup) {
    const bool skipping = skipping_removal();
    if (server_type() != SMB_ADS && !skipping)
        return false;
    std::string current_realm = realm.get(), current_workgroup = workgroup_name.get();
    if (skipping) {
        current_realm = Text{"global", "realm", "", skip_remove}.get();
        current_workgroup = Text{"global", "workgroup", "", skip_remove}.get();
        remove_file(skip_remove);
    }
    return !equals_ignoring_case(current_realm, or_empty(domain)) ||
           !equals_ignoring_case(current_workgroup, or_empty(workgroup));
}

int join_active_directory(const char *first, const char *domain, const char *user, const char *password,
                          const char *workgroup, const char *last) {
    const bool changed = leaves_current_domain(domain, workgroup);
    Command setup{setup_script, "ADM", domain, user && !*user ? "\"\"" : user, password};
    if (first && *first)
        setup.add(first);
    const int status = setup.add({workgroup, last}).run().exit_status();
    if (const int error = parsing_ad_error(); error > 0)
        return error;
    if (changed)
        Remove_Domain_User_Share_Privilege();
    return status;
}

/// The first word of the domain's password servers, else the unit's DNS servers.
std::string domain_controller(const char *given) {
    if (given && *given)
        return given;
    const std::string servers = password_server.get();
    if (const auto words = split_words(servers, " "); !words.empty())
        return std::string{words.front()};
    for (const Text &dns : dns_servers)
        if (std::string address = dns.get(); !address.empty())
            return address;
    return "";
}

/// A value in a search filter, where "*", "(", ")" and the backslash are syntax.
std::string filter_value(std::string_view value) {
    std::string escaped;
    for (const char c : value) {
        if (is_one_of(c, "*()\\"))
            escaped += fmt::format("\\{:02x}", static_cast<unsigned char>(c));
        else
            escaped += c;
    }
    return escaped;
}

bool is_directory_line(std::string_view line) {
    return contains(line, "dn:") || contains(line, "description:");
}

std::string directory_lines(std::string_view output) {
    std::string kept;
    for (const std::string_view line : split_lines(output))
        if (is_directory_line(line))
            append_line(kept, line);
    return kept;
}

/// The text of a line after a tag, counted from the tag's start.
std::string_view after_tag(std::string_view line, std::string_view tag, size_t skip) {
    const size_t at = to_lower(line).find(tag);
    return at != line.npos && at + skip <= line.size() ? line.substr(at + skip) : std::string_view{};
}

std::string_view cut_at_domain(std::string_view text) {
    const size_t at = to_lower(text).find(",dc=");
    return at == text.npos ? text : text.substr(0, at);
}

/// A paged search of the directory at `server` for the entries that `filter` matches, showing `attribute`.
Command directory_search(const std::string &server, std::string filter, const char *attribute) {
    return Command{ldbsearch, "--paged", "-H", "ldap://" + server, std::move(filter), attribute};
}

/// The lines of the directory search that name units and their descriptions; nothing when it cannot be run
/// or failed. Given credentials go to the search tool in a private file, never on its command line.
std::optional<std::string> search_directory(const std::string &server, const char *user,
                                            const char *password) {
    Command search = directory_search(server, "objectclass=organizationalUnit", "description");
    std::optional<TemporaryFile> credentials;
    if (!user || !password) {
        if (server_type() != SMB_ADS)
            return std::nullopt;
        search.add("-P");
    } else {
        if (has_line_break(user) || has_line_break(password))
            return std::nullopt;
        credentials.emplace("/tmp/.ou_credentials.XXXXXX");
        if (!*credentials || !write_all(credentials->fd(), std::string{"username = "} + user +
                                                               "\npassword = " + password + "\n"))
            return std::nullopt;
        search.add({"-A", credentials->path()});
    }
    const Outcome ran = search.capture();
    if (!ran.succeeded())
        return std::nullopt;
    return directory_lines(ran.output);
}

int read_ou_cache(const std::string &cache, OU_ENTRY *list, const char *filter) {
    const std::string text = read_file(cache).value_or("");
    int count = 0;
    bool kept = false;
    for (const std::string_view line : split_lines(text)) {
        if (contains_ignoring_case(line, "dn:")) {
            const std::string_view entry = cut_at_domain(after_tag(line, "dn:", 4));
            kept = !filter || contains_ignoring_case(entry, filter);
            if (!kept)
                continue;
            if (list)
                copy_text(list[count].ou, entry);
            ++count;
        } else if (kept && list && count > 0 && contains_ignoring_case(line, "description:")) {
            copy_text(list[count - 1].description, after_tag(line, "description:", 13));
        }
    }
    return count;
}

/// The "ads ou" line as the server reads it, one unit a line, as the pages have always split it.
std::optional<std::vector<std::string>> configured_ous() {
    const Outcome ran = Command{"/usr/local/samba/bin/testparm", "-vs"}.capture();
    if (!ran.started())
        return std::nullopt;
    std::string split;
    for (const std::string_view line : split_lines(ran.output))
        if (contains(line, "ads ou ="))
            split += replace_all(replace_all(replace_all(line, "ads ou = ", "\n"), " OU=", "\nOU="),
                                 " \"OU=", "\n\"OU=") +
                     "\n";
    std::vector<std::string> lines;
    for (const std::string_view line : split_lines(split))
        if (!line.empty())
            lines.emplace_back(line);
    return lines;
}

/// Searches the directory for the unit's own computer account and caches the answer in /tmp; 0, or the
/// search's exit status, or -1.
int cache_own_ou(int temporary_folder, const char *name) {
    const std::string controller = domain_controller(nullptr);
    if (controller.empty() || server_type() != SMB_ADS)
        return -1;
    const Outcome search =
        directory_search(controller, "(&(objectclass=computer)(samaccountname=" + filter_value(name) + "$))",
                         "distinguishname")
            .add("-P")
            .capture();
    if (!search.succeeded())
        return search.exit_status() > 0 ? search.exit_status() : -1;
    return replace_file_at(temporary_folder, own_ou_cache_name, directory_lines(search.output)) ? 0 : -1;
}

} // namespace

int Run_Samba3(int mode, const char *first, const char *domain, const char *user, const char *password,
               const char *workgroup, const char *last) {
    switch (mode) {
    case SMB_ALONE: {
        const int status = run_setup({"ALONE", workgroup});
        if (!skipping_removal()) {
            Conf_Remove_Field(main_config, "Samba", "OU filter");
            drop_domain_rights_reporting();
        }
        return status;
    }
    case SMB_NT_CONTROLLER:
        return 0;
    case SMB_DOMAIN:
        return run_setup({"NTM", domain, user, password});
    case SMB_ADS:
        return join_active_directory(first, domain, user, password, workgroup, last);
    default:
        return 1;
    }
}

int parsing_ad_error() {
    const std::string log = read_file(setup_log).value_or("");
    if (contains(log, "Cannot resolve network address for KDC"))
        return SMB_KDC_UNRESOLVED;
    if (contains(log, "Preauthentication failed while getting initial credentials") ||
        contains(log, "Client not found in Kerberos database while getting initial credentials"))
        return SMB_KDC_REFUSED;
    return -1;
}

int Get_MS_Server_Type(int *type) {
    const std::string text = security.get();
    if (const int known = security_type(text); known >= 0)
        store(type, known);
    return static_cast<int>(std::min<size_t>(text.size(), 31));
}

int Set_MS_Server_Type(int type) { return type >= SMB_ALONE && type <= SMB_ADS ? 0 : -1; }

int Get_Samba3_Domain_Name(char *buf) { return copy_read(buf, 257, realm.get()); }
int Get_Samba3_Workgroup_Name(char *buf) { return copy_read(buf, 257, workgroup_name.get()); }
int Set_Samba3_Domain_Name(const char *) { return 0; }
int Set_Samba3_Workgroup_Name(const char *) { return 0; }

int Get_Samba3_Srv_Name(char *buf) {
    const std::string host = kdc.get();
    return copy_read(buf, 257, host.substr(0, host.find('.')));
}

int Get_Samba3_Winbind_Separator_Name(char *buf) {
    return copy_read(buf, 257, replace_all(separator.get(), "\\\\", "\\"));
}

int Set_Samba3_Winbind_Separator_Name(int mode) {
    char current[257] = "";
    Get_Samba3_Winbind_Separator_Name(current);
    const std::string_view wanted = mode == 1 ? "+" : "\\";
    if (current == wanted)
        return 0;
    if (!stored_separator.set(mode == 1 ? "+" : "\\\\"))
        return -EIO;
    Command{setup_script, "update_winbind_separator", std::string_view{current}.substr(0, 1), wanted}.run();
    Restart_Ftp();
    Reconfig_AFP();
    init_script("winbind", "restart");
    return 0;
}

int Enable_Register_DNS(int on) {
    if (!register_dns.set(on))
        return -EIO;
    if (on)
        init_script("ads_register_dns.sh");
    return 0;
}

int Is_Register_DNS_Enabled() { return register_dns.get(); }

int Enable_Trusted_Domain(int on) {
    if (!trusted_domain.set(on))
        return -EIO;
    if (!on)
        Remove_Trusted_Domain_User_Share_Privilege();
    return 0;
}

int Is_Trusted_Domain_Enabled() {
    if (Get_Profile_Boolean("Samba", "Enable", 0) &&
        equals_ignoring_case(server_role.get(), "active directory domain controller"))
        return 0;
    return trusted_domain.get();
}

int Set_AD_User_Quota() {
    int quota = 0;
    Is_User_Quota_Enabled(&quota);
    NAS_USER_NAME *users = nullptr;
    const int count = Get_NAS_User_List_Ex(&users);
    for (int i = 0; i < count; ++i)
        if (!IsLocalUser(users[i].name))
            Set_One_User_Quota(users[i].name, quota, 0, 0);
    Release_List(users);
    return count;
}

int Is_Existing_Idmap_DB() {
    if (!exists(idmap_file))
        return 0;
    const Outcome dump = Command{"/usr/local/samba/bin/net", "idmap", "dump", idmap_file}.capture();
    return std::ranges::count(dump.output, '\n') > 10;
}

int Is_OU_Filter_Enabled() { return ou_filter.get(); }

int Get_DB_OU_LIST(char *buf, int size) { return copy_text(buf, size, volume_path.get() + "/.ou_list_tmp"); }

int Get_OU_List_From_Srv(const char *server, const char *user, const char *password, OU_ENTRY *list,
                         int refresh, const char *filter) {
    int volume = 0;
    char path[256];
    if (Get_Default_Volume_Path(&volume, path, sizeof path) == 0)
        set_smb_text(volume_path, path);
    char cache[512];
    if (Get_DB_OU_LIST(cache, sizeof cache) < 0)
        return -1;
    unlink(ou_list_link);
    if (symlink(cache, ou_list_link) != 0)
        return -1;
    if (refresh || is_db_timeout(4, 0)) {
        const std::string controller = domain_controller(server);
        if (controller.empty())
            return -1;
        const auto found = search_directory(controller, user, password);
        if (!found || !replace_file(cache, *found))
            return -1;
    }
    return read_ou_cache(cache, list, filter);
}

int Get_OU_List(OU_ENTRY *list, int max, const char *match) {
    const auto lines = configured_ous();
    if (!lines)
        return -1;
    if (!list && match) {
        const std::string wanted = contains(match, " ") ? std::string{"\""} + match + "\"" : match;
        return std::ranges::find(*lines, wanted) != lines->end();
    }
    if (!list)
        return std::max(static_cast<int>(lines->size()) - 1, 0);
    int filled = 0;
    for (const std::string &line : *lines) {
        if (filled >= max)
            break;
        std::string_view text = line;
        if (text.size() > 1 && text.starts_with('"') && text.ends_with('"'))
            text.remove_suffix(1);
        if (const size_t at = to_lower(text).find("ou="); at != text.npos)
            copy_text(list[filled++].ou, text.substr(at));
    }
    return -1;
}

int Set_OU_List(const OU_ENTRY *list, int count) {
    if (count >= 1 && list) {
        std::vector<std::string> quoted;
        for (int i = 0; i < count; ++i) {
            const std::string_view ou = field_text(list[i].ou);
            if (contains(ou, "\"") || !is_smb_value(std::string{ou}))
                return -1;
            quoted.push_back(std::string{"\""}.append(ou).append("\""));
        }
        const bool written = ads_ou.set(join(quoted, ","));
        ou_filter.set(true);
        Restart_Samba();
        return written;
    }
    ads_ou.remove();
    ou_filter.set(false);
    volume_path.remove();
    Restart_Samba();
    return 0;
}

int Get_NAS_OU(char *buf, int size) {
    char name[256];
    if (const int error = Get_Server_Name(name, sizeof name); error < 0)
        return error;
    // A link that another account planted in /tmp is neither written through nor read.
    const Fd temporary_folder = open_fd("/tmp", O_RDONLY | O_DIRECTORY);
    if (is_db_timeout(5, 0))
        if (const int error = cache_own_ou(temporary_folder.get(), name); error != 0)
            return error;
    const Result<std::string> cached = read_file_at(temporary_folder.get(), own_ou_cache_name);
    if (!cached)
        return -1;
    const std::string account = std::string{"cn="} + to_lower(name) + ",";
    for (const std::string_view line : split_lines(*cached)) {
        const size_t at = to_lower(line).find(account);
        if (at == std::string::npos)
            continue;
        const std::string_view ou = cut_at_domain(line.substr(at + account.size()));
        if (contains(ou, "OU=")) {
            copy_text(buf, size, ou);
            return 0;
        }
    }
    return -1;
}
