#include <ostra/sharing/webdav.h>

#include "core/keys/main_conf.h"
#include "core/platform_list.h"
#include "core/service.h"
#include "core/setting.h"
#include "sharing/apache_conf.h"
#include "sharing/webdav_file.h"
#include "support/account.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fmt/core.h>
#include <memory>
#include <ostra/platform/accounts.h>
#include <ostra/platform/shares.h>
#include <set>
#include <sys/stat.h>

using namespace ostra;
using namespace ostra::dav;

namespace {

constexpr char lock_folder[] = "/tmp/DavLock";
constexpr Number webdav_enabled = keys::zweb_webdav.as_number(0);
constexpr size_t max_entry = 1023, max_name = 260, max_listed = 261;

using Accounts = std::set<std::string, std::less<>>;

template <typename Record>
Accounts listed(int (*list_of)(Record **)) {
    Accounts names;
    for (const Record &record : platform_list(list_of))
        names.emplace(field_text(record.name));
    return names;
}

/// Compares names without their right letter.
bool same_account(std::string_view a, std::string_view b) {
    return !a.empty() && !b.empty() && equals_ignoring_case(a.substr(1), b.substr(1));
}

struct Entry {
    std::string name;
    char right;
};

/// "name(R)": the name before the last "(", and the right after it.
std::optional<Entry> parse_entry(std::string_view text) {
    text = text.substr(0, max_entry);
    const size_t open = text.rfind('(');
    const size_t close = text.rfind(')');
    if (open == text.npos || close == text.npos || close < open || close == open + 1)
        return std::nullopt;
    return Entry{std::string{text.substr(0, std::min(open, max_name))}, text[open + 1]};
}

enum class Change { add, remove, none };

Change change_for(char right) {
    switch (to_upper(right)) {
    case 'R':
    case 'W':
        return Change::add;
    case 'E':
    case 'I':
        return Change::remove;
    default:
        return Change::none;
    }
}

/// A group known to the system named by its number: the text from the first double quote on, when a second
/// one follows, becomes the number and a double quote.
std::string by_group_number(std::string text) {
    const size_t first = text.find('"');
    const size_t second = first == text.npos ? text.npos : text.find('"', first + 1);
    if (second == text.npos)
        return text;
    if (const auto group = find_group(text.substr(first + 1, second - first - 1)))
        text.replace(first, text.npos, fmt::format("{}\"", group->id));
    return text;
}

/// The name as it goes into a list: the right's letter first, a quoted group without its quotes.
std::string listed_name(const Entry &entry) {
    std::string text = fmt::format("{}{}", entry.right, entry.name);
    if (entry.name.starts_with('@')) {
        if (contains(text, "+"))
            text = by_group_number(text);
        std::erase(text, '"');
    }
    return text;
}

void apply(WEBDAV_SECTION &section, const Entry &entry) {
    if (equals_ignoring_case(entry.name, "guest") &&
        (to_upper(entry.right) == 'R' || to_upper(entry.right) == 'W'))
        section.browse = to_upper(entry.right) == 'R' ? 1 : 2;
    const Change change = change_for(entry.right);
    if (change == Change::none)
        return;
    WEBDAV_NAME_NODE **list = entry.name.starts_with('@') ? &section.groups : &section.users;
    std::string text = listed_name(entry);
    if (change == Change::add)
        add_user_to_list_tail(list, text.data());
    else
        remove_name_from_list(list, text.data());
}

/// The names of a require line that name existing accounts, or a group by its number.
std::vector<std::string> existing(std::string_view names, const Accounts &accounts, bool numbers_count) {
    std::vector<std::string> kept;
    for (std::string &name : parse_names(names))
        if (accounts.contains(name) || (numbers_count && is_all_digits(name)))
            kept.push_back(std::move(name));
    return kept;
}

std::string user_names(const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &name : names)
        text += fmt::format("\"{}\" ", with_doubled_backslashes(name));
    return text;
}

/// Groups stand unquoted unless one of them holds a blank.
std::string group_names(const std::vector<std::string> &names) {
    const bool quoted =
        std::ranges::any_of(names, [](const std::string &name) { return contains_any(name, blanks); });
    std::string text;
    for (const std::string &name : names)
        text += quoted ? fmt::format("\"{}\" ", name) : name + ' ';
    return text;
}

struct CleanUp {
    std::string_view keyword;
    Accounts accounts;
    bool numbers_count;
    std::string (*written)(const std::vector<std::string> &);
};

/// The line with only the names that remain; one without names keeps its keyword and admits nobody.
std::string cleaned(std::string_view line, const CleanUp &clean_up) {
    const size_t at = line.find(clean_up.keyword) + clean_up.keyword.size();
    const std::string_view names = at < line.size() ? line.substr(at + 1) : "";
    const auto kept = existing(names, clean_up.accounts, clean_up.numbers_count);
    const std::string head{line.substr(0, at)};
    return kept.empty() ? head : head + ' ' + clean_up.written(kept);
}

int clean_file(const CleanUp &clean_up) {
    return apache::rewrite(dav_conf, [&](std::string_view line) -> std::optional<std::string> {
        return contains(line, clean_up.keyword) ? cleaned(line, clean_up) : std::string{line};
    });
}

int clean_text(char *text, const CleanUp &clean_up) {
    if (!text)
        return -1;
    const auto kept = existing(text, clean_up.accounts, clean_up.numbers_count);
    const std::string written{trim_right(clean_up.written(kept), " ")};
    if (written.size() > strlen(text))
        return -1;
    std::memcpy(text, written.c_str(), written.size() + 1);
    return static_cast<int>(kept.size());
}

CleanUp user_clean_up() { return {"require user", listed(Get_NAS_User_List_Ex), false, user_names}; }
CleanUp group_clean_up() { return {"require unix-group", listed(Get_NAS_Group_List_Ex), true, group_names}; }

std::string trimmed(const char *text) { return std::string{trim(text, "\"")}; }

} // namespace

int Is_Zweb_WebDAV_Enabled() { return webdav_enabled.get(); }

int Enable_Zweb_WebDAV(int enable) {
    if (!is_folder(lock_folder))
        mkdir(lock_folder, 0777);
    if (!webdav_enabled.set(enable ? 1 : 0))
        return -EIO;
    return apache::include_feature(dav_conf, enable != 0);
}

int Restart_DAV() {
    if (!webdav_enabled.get())
        return 0;
    return init_script(apache::user_server_script, "reload_apache").wait_status();
}

int Set_Share_Privilege_Dav(SMB_SHARE_INFO **shares, const char *share, char **entries, int count) {
    if (!shares || !*shares)
        return -1;
    int result = 0;
    for (const SMB_SHARE_INFO *node = *shares; node && share; node = node->next) {
        if (!equals_ignoring_case(field_text(node->name), share))
            continue;
        WEBDAV_SECTION section{};
        if (Read_Webdav_Section_By_Name_new(&section, node->name) != 0) {
            copy_text(section.name, field_text(node->name));
            copy_text(section.path, field_text(node->path));
        }
        section.browse = 0;
        for (int index = 0; entries && index < count; ++index)
            if (const auto entry = entries[index] ? parse_entry(entries[index]) : std::nullopt)
                apply(section, *entry);
        result = Modify_Webdav_Section_new(&section);
        Free_Section(&section);
    }
    return result;
}

int add_user_to_list_tail(WEBDAV_NAME_NODE **list, char *text) {
    if (!list || !text)
        return -1;
    const std::string name = trimmed(text);
    if (name.size() < 2)
        return -1;
    for (WEBDAV_NAME_NODE *node = *list; node; node = node->next)
        if (same_account(field_text(node->name), name)) {
            if (node->name[0] != name[0])
                copy_text(node->name, name);
            return 0;
        }
    if (name.size() > max_listed || !append_name(list, name)) {
        // On standard output, where the callers' own messages go.
        std::printf("%s: Error on mem alloc\n", "add_user_to_list_tail");
        return -1;
    }
    return 0;
}

int remove_name_from_list(WEBDAV_NAME_NODE **list, char *text) {
    if (!list || !*list || !text)
        return -1;
    const std::string name = trimmed(text);
    for (WEBDAV_NAME_NODE **link = list; *link; link = &(*link)->next)
        if (same_account(field_text((*link)->name), name)) {
            WEBDAV_NAME_NODE *gone = *link;
            *link = gone->next;
            std::free(gone);
            return 0;
        }
    return -1;
}

// The caller's text is changed in place, so a number longer than the quoted name it replaces is left out.
void dav_group_to_gid(char *text) {
    if (!text)
        return;
    const std::string converted = by_group_number(text);
    if (converted.size() <= strlen(text))
        std::memcpy(text, converted.c_str(), converted.size() + 1);
}

int Remove_User_To_Webdav_Section() { return clean_file(user_clean_up()); }
int Remove_Group_To_Webdav_Section() { return clean_file(group_clean_up()); }
int check_users_is_exist(char *text) { return clean_text(text, user_clean_up()); }
int check_qroups_is_exist(char *text) { return clean_text(text, group_clean_up()); }
