#include <ostra/accounts/radius_users.h>

#include "accounts/radius_users.h"
#include "core/colon_file.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fmt/format.h>

using namespace ostra;

static_assert(sizeof(RADIUS_USER) == 576 && offsetof(RADIUS_USER, password) == 33 &&
              offsetof(RADIUS_USER, description) == 66 && offsetof(RADIUS_USER, vlan) == 568 &&
              offsetof(RADIUS_USER, enabled) == 572);

namespace {

// One user a line: "name:enabled:password[:vlan[:description]]". The passwords are kept in clear for the
// server, so only root reads the file.
constexpr char users_file[] = "/etc/config/radius_users";
constexpr size_t most_users = 16000;
constexpr int max_name = 32;
constexpr int min_password = 8;
constexpr int max_password = 32;
constexpr int max_vlan = 4095;
constexpr size_t max_description = 500;

constexpr int unreachable = -2001;
constexpr int out_of_memory = -2005;
constexpr int full = -2006;
constexpr int taken = -2007;
constexpr int unknown = -2008;
constexpr int no_name = -2009;
constexpr int no_password = -2010;
constexpr int malformed_text = -2011;
constexpr int bad_vlan = -2014;
constexpr int bad_description = -2015;

/// A stored user, and whether the record's name falls short of the stored one: a name too long to be
/// listed, or one that holds a NUL. No name that a caller gives matches such a user.
struct Stored {
    RADIUS_USER user;
    bool long_name;
};

std::optional<Stored> parse(std::string_view line) {
    // A carriage return that ends the line, as an editor may leave it, is no part of the last field: before
    // its line feed, or as the last byte of a file whose last line has none, which a rewrite ends with one.
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    const auto fields = colon_file::fields(line);
    if (fields.size() < 3 || fields.size() > 5)
        return std::nullopt;
    Stored stored{{.vlan = -1},
                  fields[0].size() > static_cast<size_t>(max_name) ||
                      fields[0].find('\0') != std::string_view::npos};
    copy_text(stored.user.name, fields[0]);
    stored.user.enabled = leading_int(fields[1]);
    copy_text(stored.user.password, fields[2]);
    if (fields.size() > 3)
        stored.user.vlan = leading_int(fields[3]);
    if (fields.size() > 4)
        copy_text(stored.user.description, fields[4]);
    return stored;
}

std::string line_of(std::string_view name, int enabled, std::string_view password, int vlan,
                    std::string_view description) {
    return fmt::format("{}:{}:{}:{}:{}\n", name, enabled ? 1 : 0, password, vlan < 0 ? -1 : vlan,
                       description);
}

bool is_user_line(std::string_view line) { return !line.starts_with('\n') && !line.empty(); }

RADIUS_USER *hand_over_users(const std::vector<RADIUS_USER> &users, int *count, int *err) {
    auto *array = allocate<RADIUS_USER>(std::max<size_t>(users.size(), 1));
    if (!array) {
        *err = out_of_memory;
        return nullptr;
    }
    std::copy(users.begin(), users.end(), array);
    *count = static_cast<int>(users.size());
    return array;
}

/// The checks of a description that is given.
int check_description(const char *description) {
    if (!description)
        return 0;
    const std::string_view text{description};
    return text.size() > max_description || colon_file::breaks_record(text) ? bad_description : 0;
}

/// Replaces the first line of the user `name` by what `replace` makes of the stored user, or drops it when
/// `replace` gives an empty text; `must_exist` tells whether an unknown name is an error.
int rewrite_user(std::string_view name, const std::function<std::string(const RADIUS_USER &)> &replace,
                 bool must_exist) {
    const auto rewrite = colon_file::rewrite(
        users_file,
        [&](const std::vector<std::string_view> &lines) -> std::optional<std::string> {
            auto replaced = colon_file::replace_first(
                lines,
                [&](std::string_view line) {
                    const auto stored = parse(line);
                    if (!stored)
                        return colon_file::Line::malformed;
                    return std::string_view{stored->user.name} == name && !stored->long_name
                               ? colon_file::Line::target
                               : colon_file::Line::other;
                },
                [&](std::string_view line) { return replace(parse(line)->user); });
            if (!replaced.found && must_exist)
                return std::nullopt;
            return std::move(replaced.text);
        },
        owner_only);
    return colon_file::result_of(rewrite, unreachable, unknown);
}

} // namespace

bool ostra::radius::for_each_user(const std::function<void(const RADIUS_USER &, bool)> &visit) {
    const auto text = read_file(users_file);
    if (!text)
        return false;
    std::string_view rest{*text};
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end == std::string_view::npos ? end : end + 1);
        rest.remove_prefix(line.size());
        if (is_user_line(line))
            if (const auto stored = parse(line))
                visit(stored->user, stored->long_name);
    }
    return true;
}

int Is_Alphabets(const char *text, int min, int max) {
    if (!text)
        return -1;
    const size_t length = std::strlen(text);
    if (min < 0 || max < 0 || length < static_cast<size_t>(min) || length > static_cast<size_t>(max))
        return -1;
    for (const char c : std::string_view{text})
        if (!is_letter_or_digit(c))
            return -ENOENT;
    return 0;
}

int get_total_user() {
    const auto lines = colon_file::lines(users_file);
    if (!lines)
        return 0;
    return static_cast<int>(
        std::ranges::count_if(*lines, [](const std::string &line) { return is_user_line(line); }));
}

int Is_Radius_User(const char *name) {
    if (!name)
        return 0;
    bool found = false;
    (void)radius::for_each_user([&](const RADIUS_USER &user, bool long_name) {
        found = found || (!long_name && std::string_view{user.name} == name);
    });
    return found ? 1 : 0;
}

int Get_Radius_User_Field(char *line, RADIUS_USER *rec) {
    if (!line || !rec)
        return unknown;
    const auto stored = parse(line);
    *rec = stored ? stored->user : RADIUS_USER{.vlan = -1};
    if (!stored)
        return unknown;
    for (char *colon = std::strchr(line, ':'); colon; colon = std::strchr(colon + 1, ':'))
        *colon = '\0';
    return 0;
}

RADIUS_USER *Get_Radius_User_List(int *count, int *err) {
    store(count, 0);
    store(err, 0);
    if (!count || !err)
        return nullptr;
    std::vector<RADIUS_USER> listed;
    if (!radius::for_each_user([&](const RADIUS_USER &user, bool) { listed.push_back(user); })) {
        *err = unreachable;
        return nullptr;
    }
    return hand_over_users(listed, count, err);
}

RADIUS_USER *Get_Radius_User_List_V2(int start, int end, const char *search, int *total, int *count,
                                     int *err) {
    store(total, 0);
    store(count, 0);
    store(err, 0);
    if (!count || !err)
        return nullptr;
    if (start < 0 || end < 0 || start > end) {
        *err = malformed_text;
        return nullptr;
    }
    const bool everything = start == 0 && end == 0;
    std::vector<RADIUS_USER> page;
    int number = 0;
    const bool read = radius::for_each_user([&](const RADIUS_USER &user, bool long_name) {
        if (search && !contains_ignoring_case(user.name, search))
            return;
        ++number;
        if ((everything || (number >= start && number <= end)) && !long_name)
            page.push_back(user);
    });
    if (!read) {
        *err = unreachable;
        return nullptr;
    }
    store(total, number);
    return hand_over_users(page, count, err);
}

int Add_One_Radius_User(const char *name, const char *password, int enabled, int vlan,
                        const char *description) {
    if (!name)
        return no_name;
    if (Is_Alphabets(name, 1, max_name) != 0)
        return malformed_text;
    const std::string line = line_of(name, enabled, or_empty(password), vlan, or_empty(description));
    const int added = colon_file::append_checked(
        users_file,
        [&](const std::vector<std::string_view> &lines) {
            size_t users = 0;
            for (const std::string_view stored_line : lines) {
                const auto stored = parse(stored_line);
                if (stored && !stored->long_name && std::string_view{stored->user.name} == name)
                    return taken;
                users += is_user_line(stored_line) ? 1 : 0;
            }
            if (users >= most_users)
                return full;
            if (!password)
                return no_password;
            if (Is_Alphabets(password, min_password, max_password) != 0)
                return malformed_text;
            if (vlan > max_vlan)
                return bad_vlan;
            return check_description(description);
        },
        line, 0600);
    return added == -1 ? unreachable : added;
}

int Edit_One_Radius_User(const char *name, const char *password, int enabled, int vlan,
                         const char *description) {
    if (!name)
        return no_name;
    if (Is_Alphabets(name, 1, max_name) != 0)
        return malformed_text;
    const bool new_password = password && *password;
    if (new_password && Is_Alphabets(password, min_password, max_password) != 0)
        return malformed_text;
    if (vlan > max_vlan)
        return bad_vlan;
    if (const int refused = check_description(description))
        return refused;
    return rewrite_user(
        name,
        [&](const RADIUS_USER &stored) {
            return line_of(name, enabled, new_password ? password : stored.password, vlan,
                           description ? description : stored.description);
        },
        true);
}

int Enable_One_Radius_User(const char *name, int enabled) {
    if (!name)
        return no_name;
    return rewrite_user(
        name,
        [&](const RADIUS_USER &stored) {
            return line_of(stored.name, enabled, stored.password, stored.vlan, stored.description);
        },
        true);
}

int Remove_Radius_User(const char *name) {
    if (!name)
        return unknown;
    return rewrite_user(
        name, [](const RADIUS_USER &) { return std::string{}; }, false);
}
