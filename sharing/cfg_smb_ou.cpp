#include <ostra/sharing/smb_domain.h>

#include "core/keys/main_conf.h"
#include "sharing/smb_conf.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/replace_file.h"

#include <algorithm>
#include <fmt/core.h>
#include <ostra/platform/volumes.h>
#include <ostra/sharing/smb_service.h>
#include <ostra/system/identity.h>
#include <unistd.h>

// The organisational units of the directory: those that the server is limited to, those that the directory
// holds, and the one of the unit's own computer account.

using namespace ostra;

static_assert(sizeof(OU_ENTRY) == 2048);

namespace {

constexpr char ldbsearch[] = "/usr/local/samba/bin/ldbsearch";
constexpr char ou_list_link[] = "/tmp/.ou_list_tmp";
/// In /tmp.
constexpr char own_ou_cache_name[] = ".nas_ou";

constexpr Text password_server{"global", "password server", "", smb_conf};
constexpr Text ads_ou{"global", "ads ou", "", smb_conf};
constexpr Text volume_path{"global", "default volume path", "", smb_conf};
constexpr Switch ou_filter = keys::ou_filter.as_switch(Default::off, OnWhen::not_false);
constexpr Text dns_servers[] = {keys::dns_servers[0].as_text(), keys::dns_servers[1].as_text()};

/// The given controller, else the first word of the domain's password servers, else the first of the unit's
/// DNS servers.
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

/// A paged search of the directory at `server` for the entries that `filter` matches, showing `attribute`.
Command directory_search(const std::string &server, std::string filter, const char *attribute) {
    return Command{ldbsearch, "--paged", "-H", "ldap://" + server, std::move(filter), attribute};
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

/// The lines of the directory search that name units and their descriptions; nothing when it cannot be run
/// or failed. Given credentials go to the search tool in a private file, never on its command line.
std::optional<std::string> search_directory(const std::string &server, const char *user,
                                            const char *password) {
    Command search = directory_search(server, "objectclass=organizationalUnit", "description");
    std::optional<TemporaryFile> credentials;
    if (!user || !password) {
        if (!is_ads_member())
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
    if (controller.empty() || !is_ads_member())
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
            const auto ou = record_text(list[i].ou);
            if (!ou || contains(*ou, "\"") || !is_smb_value(std::string{*ou}))
                return -1;
            quoted.push_back(std::string{"\""}.append(*ou).append("\""));
        }
        const bool written = ads_ou.set(join(quoted, ","));
        ou_filter.set(true);
        Restart_Samba();
        return written;
    }
    const bool units_gone = ads_ou.remove();
    const bool filter_off = ou_filter.set(false);
    const bool lifted = volume_path.remove() && units_gone && filter_off;
    Restart_Samba();
    return lifted ? 0 : -EIO;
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
