#include <ostra/netservices/cloud_ddns.h>
#include <ostra/netservices/cloud_users.h>

#include "core/colon_file.h"
#include "netservices/cloud_relay.h"
#include "netservices/render_user_page.h"
#include "support/c_api.h"
#include "support/text.h"

#include "support/file.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fmt/format.h>
#include <ostra/platform/encoders.h>

using namespace ostra;
using namespace ostra::cloud;

static_assert(sizeof(ZAVODDNS_USER) == 44 && offsetof(ZAVODDNS_USER, Web) == 36 &&
              offsetof(ZAVODDNS_USER, Vpn) == 40);
static_assert(sizeof(PRIVATE_USER_LIST) == 304 && offsetof(PRIVATE_USER_LIST, Name) == 4);
static_assert(std::is_trivially_copyable_v<PRIVATE_USER_LIST>);

// The cloud users stand one a line as "name:web:vpn". A line that does not parse is skipped by readers, and
// dropped by a rewrite when it stands above the changed user.

namespace {

constexpr size_t longest_name = 32;
constexpr size_t most_private_users = 9;
constexpr size_t longest_private_list = 256;
constexpr int digest_size = 33;
constexpr int digest_kind = 100;

constexpr Text private_users = Key{"Private Section", "Private User", record_file}.as_text();
constexpr Text private_users_in_ram = private_users.in_file(ram_file);

struct CloudUser {
    std::string_view name;
    bool web;
    bool vpn;
};

/// A line, with or without its line feed, split as the other colon-separated files are: at runs of ':'.
std::optional<CloudUser> parse_user(std::string_view line) {
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    std::string_view fields[3];
    size_t count = 0;
    for (size_t at = line.find_first_not_of(':'); at != std::string_view::npos;
         at = line.find_first_not_of(':', at)) {
        const size_t end = std::min(line.find(':', at), line.size());
        if (count == std::size(fields))
            return std::nullopt;
        fields[count++] = line.substr(at, end - at);
        at = end;
    }
    if (count != std::size(fields))
        return std::nullopt;
    return CloudUser{fields[0], leading_int(fields[1]) != 0, leading_int(fields[2]) != 0};
}

ZAVODDNS_USER record_of(const CloudUser &user) {
    ZAVODDNS_USER record{};
    copy_text(record.Name, user.name);
    record.Web = user.web ? 1 : 0;
    record.Vpn = user.vpn ? 1 : 0;
    return record;
}

std::string user_line(std::string_view name, int web, int vpn) {
    return fmt::format("{}:{}:{}\n", name, web != 0 ? 1 : 0, vpn != 0 ? 1 : 0);
}

/// Hands each valid user of a file's text, in file order, to `visit`, as views into the text, until it
/// returns false.
template <typename Visit>
void for_each_user(std::string_view text, Visit visit) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (const auto user = parse_user(line); user && !visit(*user))
            return;
    }
}

/// The user file's text; nothing when it cannot be read.
std::optional<std::string> user_text() {
    auto text = read_file(users_file);
    return text ? std::optional{std::move(*text)} : std::nullopt;
}

std::optional<CloudUser> find_user(std::string_view text, std::string_view name) {
    std::optional<CloudUser> found;
    for_each_user(text, [&](const CloudUser &user) {
        if (user.name == name)
            found = user;
        return !found;
    });
    return found;
}

/// Rewrites the file with the user's line replaced by `replacement`, or left out when it is empty.
int rewrite_user(std::string_view name, std::string_view replacement) {
    const auto edit = [&](const std::vector<std::string_view> &lines) -> std::optional<std::string> {
        std::string text;
        bool found = false;
        for (const std::string_view line : lines) {
            if (!found) {
                const auto user = parse_user(line);
                if (!user)
                    continue;
                if (user->name == name) {
                    found = true;
                    text += replacement;
                    continue;
                }
            }
            text += line;
        }
        return found ? std::optional{text} : std::nullopt;
    };
    return colon_file::result_of(colon_file::rewrite(users_file, edit), SKYRELAY_NO_FILE, SKYRELAY_BAD_LINE);
}

int read_private_list(const Text &setting, PRIVATE_USER_LIST *list) {
    if (!list)
        return -1;
    char stored[longest_private_list + 1] = "";
    const int length = setting.copy_to(stored, sizeof stored);
    *list = {};
    for (const std::string_view piece : split(stored, ',')) {
        if (piece.empty() || static_cast<size_t>(list->Count) == most_private_users)
            break;
        copy_text(list->Name[list->Count++], piece);
    }
    return length;
}

/// The names joined by commas; nothing when one could not be read back as it was written.
std::optional<std::string> joined_private_list(const PRIVATE_USER_LIST &list) {
    if (list.Count < 0 || static_cast<size_t>(list.Count) > most_private_users)
        return std::nullopt;
    std::vector<std::string_view> names;
    for (int i = 0; i < list.Count; ++i) {
        const auto name = record_text(list.Name[i]);
        if (!name || name->empty() || contains_any(*name, ",\r\n"))
            return std::nullopt;
        names.push_back(*name);
    }
    std::string joined = join(names, ",");
    if (joined.size() > longest_private_list)
        return std::nullopt;
    return joined;
}

int write_private_list(const PRIVATE_USER_LIST &list, bool also_record) {
    const auto joined = joined_private_list(list);
    if (!joined)
        return 0;
    ensure_files();
    if (also_record && !private_users.set(*joined))
        return 0;
    return private_users_in_ram.set(*joined) ? 1 : 0;
}

/// A page of users as the caller's array, which holds room for at least one step of records.
ZAVODDNS_USER *user_array(int first, int last, const char *pattern, int *total, int *count, int *error) {
    store(count, 0);
    const auto text = user_text();
    if (!text) {
        store(error, SKYRELAY_NO_FILE);
        return nullptr;
    }
    auto page = UserPager::make(first, last, or_empty(pattern));
    if (!page) {
        store(error, SKYRELAY_BAD_RANGE);
        return nullptr;
    }
    std::vector<ZAVODDNS_USER> shown;
    for_each_user(*text, [&](const CloudUser &user) {
        if (page->take(user.name))
            shown.push_back(record_of(user));
        return true;
    });
    auto *users = stepped_array(shown);
    if (!users) {
        store(error, SKYRELAY_NO_MEMORY);
        return nullptr;
    }
    store(total, page->total());
    store(count, shown.size());
    store(error, 0);
    return users;
}
} // namespace

extern "C" {

int Get_ZAVODDNS_Private_User(PRIVATE_USER_LIST *list) { return read_private_list(private_users, list); }

int Get_ZAVODDNS_Private_User_Form_Ram(PRIVATE_USER_LIST *list) {
    return read_private_list(private_users_in_ram, list);
}

int Set_ZAVODDNS_Private_User(PRIVATE_USER_LIST list) { return write_private_list(list, true); }

int Set_ZAVODDNS_Private_User_To_Ram(PRIVATE_USER_LIST list) { return write_private_list(list, false); }

int Remove_ZAVODDNS_Private_User(const char *name) {
    if (!name || !*name)
        return -ENOENT;
    PRIVATE_USER_LIST list;
    static_cast<void>(Get_ZAVODDNS_Private_User(&list));
    PRIVATE_USER_LIST kept{};
    for (int i = 0; i < list.Count; ++i)
        if (field_text(list.Name[i]) != name)
            std::memcpy(kept.Name[kept.Count++], list.Name[i], sizeof list.Name[i]);
    if (kept.Count == list.Count)
        return -1;
    return Set_ZAVODDNS_Private_User(kept) != 0 ? 0 : -1;
}

int Change_Old_ZAVODDNS_Private_User_To_New(void) {
    PRIVATE_USER_LIST list;
    static_cast<void>(Get_ZAVODDNS_Private_User(&list));
    if (list.Count == 0)
        return 0;
    int result = 0;
    for (int i = 0; i < list.Count; ++i) {
        result = Add_One_Zavoddns_User(list.Name[i], 1, 0);
        if (result != 0 && result != SKYRELAY_USER_EXISTS)
            return result;
    }
    static_cast<void>(Set_ZAVODDNS_Private_User(PRIVATE_USER_LIST{}));
    return result;
}

ZAVODDNS_USER *Get_Zavoddns_User_List(int *count, int *error) {
    return user_array(0, 0, nullptr, nullptr, count, error);
}

ZAVODDNS_USER *Get_Zavoddns_User_List_For_Filter(int first, int last, const char *pattern, int *total,
                                                 int *count, int *error) {
    return user_array(first, last, pattern, total, count, error);
}

int Get_ZAVODDNS_Private_User_Ex(PRIVATE_USER_LIST *list) {
    if (!list)
        return -1;
    *list = {};
    const auto text = user_text();
    if (!text)
        return SKYRELAY_NO_FILE;
    for_each_user(*text, [&](const CloudUser &user) {
        if (user.web)
            copy_text(list->Name[list->Count++], user.name);
        return static_cast<size_t>(list->Count) < most_private_users;
    });
    return 0;
}

int Is_Zavoddns_User(const char *name) {
    const auto text = name ? user_text() : std::nullopt;
    return text && find_user(*text, name) ? 1 : 0;
}

int Get_One_Zavoddns_User(const char *name, ZAVODDNS_USER *user) {
    const auto text = name ? user_text() : std::nullopt;
    const auto found = text ? find_user(*text, name) : std::nullopt;
    if (!found)
        return 1;
    store(user, record_of(*found));
    return 0;
}

int Add_One_Zavoddns_User(const char *name, int web, int vpn) {
    if (!name)
        return SKYRELAY_NULL_USER;
    const std::string_view cut = std::string_view{name}.substr(0, longest_name);
    if (cut.empty() || colon_file::breaks_record(cut))
        return SKYRELAY_BAD_LINE;
    const auto absent = [&](const std::vector<std::string_view> &lines) -> int {
        for (const std::string_view line : lines)
            if (const auto user = parse_user(line); user && user->name == cut)
                return SKYRELAY_USER_EXISTS;
        return 0;
    };
    const int added = colon_file::append_checked(users_file, absent, user_line(cut, web, vpn), 0644);
    return added == -1 ? SKYRELAY_NO_FILE : added;
}

int Edit_One_Zavoddns_User(const char *name, int web, int vpn) {
    if (!name)
        return SKYRELAY_NULL_USER;
    return rewrite_user(name, user_line(name, web, vpn));
}

int Remove_Zavoddns_User(const char *name) {
    if (!name)
        return SKYRELAY_BAD_LINE;
    return rewrite_user(name, "");
}

int Disable_One_Zavoddns_User_VPN(const char *name) {
    ZAVODDNS_USER user;
    if (Get_One_Zavoddns_User(name, &user) != 0)
        return 0;
    return Edit_One_Zavoddns_User(name, user.Web, 0);
}

int Create_Update_Private_PostFile(char *path_out, int size, const char *code, PRIVATE_USER_LIST list) {
    if (!path_out || size < 1 || !code || list.Count < 0 ||
        static_cast<size_t>(list.Count) > most_private_users)
        return SKYRELAY_NO_FILE;
    char digest[digest_size] = "";
    if (NAS_Hash_Hex_Ex(code, digest, sizeof digest, digest_kind) != 0)
        return SKYRELAY_NO_FILE;
    std::vector<std::string> entries;
    for (int i = 0; i < list.Count; ++i) {
        const auto name = record_text(list.Name[i]);
        if (!name || contains_any(*name, ":;"))
            return SKYRELAY_NO_FILE;
        entries.push_back(fmt::format("{}:{}", *name, digest));
    }
    const Identity id = identity();
    return write_request_to({{"subfunc", "set_priv"},
                             {"sn", id.serial},
                             {"mac", id.mac},
                             {"key", id.key},
                             {"ver", "1.1"},
                             {"usrlist", join(entries, ";")}},
                            path_out, size);
}

int Update_SkyRelay_DDNS_Private(const char *path) { return post_update(path, Endpoint::private_requests); }

} // extern "C"
