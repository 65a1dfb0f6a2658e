#include <ostra/accounts/user_email.h>

#include "core/colon_file.h"
#include "support/c_api.h"
#include "support/text.h"

#include <cerrno>
#include <fmt/format.h>

using namespace ostra;

static_assert(sizeof(USER_EMAIL_INFO) == 289 && offsetof(USER_EMAIL_INFO, Email) == 33);

namespace {

// One user a line: "user:address".
constexpr char addresses_file[] = "/etc/config/user_email.conf";
constexpr size_t max_user = sizeof USER_EMAIL_INFO::User - 1;
constexpr size_t max_address = sizeof USER_EMAIL_INFO::Email - 1;

constexpr int malformed_or_unknown = -2201;
constexpr int unreachable = -2202;
constexpr int out_of_memory = -2203;
constexpr int bad_user = -2204;
constexpr int known_user = -2205;
constexpr int bad_address = -2206;

std::optional<USER_EMAIL_INFO> parse(std::string_view line) {
    // A carriage return that ends the line, as an editor may leave it, is no part of the address: before its
    // line feed, or as the last byte of a file whose last line has none, which a rewrite ends with one.
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    const auto fields = colon_file::fields(line);
    if (fields.size() != 2)
        return std::nullopt;
    USER_EMAIL_INFO entry{};
    copy_text(entry.User, fields[0]);
    copy_text(entry.Email, fields[1]);
    return entry;
}

/// The entries that readers see, or nothing when the file cannot be read.
std::optional<std::vector<USER_EMAIL_INFO>> entries() {
    const auto lines = colon_file::lines(addresses_file);
    if (!lines)
        return std::nullopt;
    std::vector<USER_EMAIL_INFO> found;
    for (const std::string &line : *lines)
        if (!line.starts_with('\n'))
            if (const auto entry = parse(line))
                found.push_back(*entry);
    return found;
}

std::string_view cut(std::string_view text, size_t length) { return text.substr(0, length); }

/// The user's name as it is stored, or nothing when it cannot be.
std::optional<std::string_view> stored_user(const char *user) {
    if (!user)
        return std::nullopt;
    const std::string_view name = cut(user, max_user);
    if (name.empty() || colon_file::breaks_record(name))
        return std::nullopt;
    return name;
}

/// The address as it is stored, or nothing when it is none.
std::optional<std::string_view> stored_address(const char *email) {
    if (!email)
        return std::nullopt;
    const std::string_view address = trim_right(cut(email, max_address), "\r\n");
    if (!contains(address, "@") || !contains(address, ".") || colon_file::breaks_record(address))
        return std::nullopt;
    return address;
}

std::string line_of(std::string_view user, std::string_view address) {
    return fmt::format("{}:{}\n", user, address);
}

/// Rewrites the file up to the user's line, which `replacement` takes the place of.
int rewrite_user(std::string_view user, std::string_view replacement) {
    const auto rewrite = colon_file::rewrite(
        addresses_file, [&](const std::vector<std::string_view> &lines) -> std::optional<std::string> {
            auto replaced = colon_file::replace_first(
                lines,
                [&](std::string_view line) {
                    const auto entry = parse(line);
                    if (!entry)
                        return colon_file::Line::malformed;
                    return std::string_view{entry->User} == user ? colon_file::Line::target
                                                                 : colon_file::Line::other;
                },
                [&](std::string_view) { return std::string{replacement}; });
            if (!replaced.found)
                return std::nullopt;
            return std::move(replaced.text);
        });
    return colon_file::result_of(rewrite, unreachable, malformed_or_unknown);
}

} // namespace

USER_EMAIL_INFO *Get_User_Email_List(int *count, int *err) {
    store(count, 0);
    store(err, 0);
    if (!count || !err)
        return nullptr;
    const auto found = entries();
    if (!found) {
        *err = unreachable;
        return nullptr;
    }
    auto *array = allocate<USER_EMAIL_INFO>(std::max<size_t>(found->size(), 1));
    if (!array) {
        *err = out_of_memory;
        return nullptr;
    }
    std::copy(found->begin(), found->end(), array);
    *count = static_cast<int>(found->size());
    return array;
}

int Is_User_Email(const char *user) {
    if (!user)
        return 0;
    const auto found = entries();
    if (!found)
        return 0;
    for (const USER_EMAIL_INFO &entry : *found)
        if (std::string_view{entry.User} == user)
            return 1;
    return 0;
}

int Get_One_User_Email(const char *user, USER_EMAIL_INFO *out) {
    if (!out)
        return 0;
    if (!user)
        return -1;
    copy_text(out->User, cut(user, max_user));
    const auto found = entries();
    if (!found)
        return -ENOENT;
    for (const USER_EMAIL_INFO &entry : *found)
        if (std::string_view{entry.User} == user) {
            *out = entry;
            return 0;
        }
    return -1;
}

int Add_One_User_Email(const char *user, const char *email) {
    const auto name = stored_user(user);
    if (!name)
        return bad_user;
    const auto address = stored_address(email);
    // Checked and added under the file's lock, so that two adds for one user never make two lines.
    const int added = colon_file::append_checked(
        addresses_file,
        [&](const std::vector<std::string_view> &lines) {
            for (const std::string_view line : lines)
                if (const auto entry = parse(line); entry && !line.starts_with('\n') && entry->User == *name)
                    return known_user;
            return address ? 0 : bad_address;
        },
        address ? line_of(*name, *address) : std::string{}, 0666);
    return added == -1 ? unreachable : added;
}

int Edit_One_User_Email(const char *user, const char *email) {
    if (!stored_user(user))
        return bad_user;
    const auto address = stored_address(email);
    if (!address)
        return bad_address;
    return rewrite_user(user, line_of(user, *address));
}

int Remove_User_Email(const char *user) {
    if (!user)
        return malformed_or_unknown;
    return rewrite_user(user, "");
}
