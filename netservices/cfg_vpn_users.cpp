#include <ostra/netservices/vpn_users.h>

#include "core/colon_file.h"
#include "core/file_edit.h"
#include "netservices/render_user_page.h"
#include "netservices/vpn_files.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <cstddef>
#include <fmt/format.h>
#include <ostra/platform/accounts.h>
#include <ostra/platform/packages.h>

using namespace ostra;
using namespace ostra::vpn;

static_assert(sizeof(VPN_USER) == 80 && offsetof(VPN_USER, pptp) == 68 && offsetof(VPN_USER, l2tp) == 76);

namespace {

constexpr char l2tp_package[] = "ZL2TP-IPsecServer";
constexpr char l2tp_tool[] = "/usr/sbin/l2tp_ipsec_util";
constexpr size_t max_name = sizeof(VPN_USER::name) - 1;

std::string user_line(const User &user) {
    return fmt::format("{}:{:d}:{:d}:{:d}\n", user.name, user.pptp, user.openvpn, user.l2tp);
}

/// A name that can stand in the list: it would otherwise add a field or a line.
bool is_storable_name(std::string_view name) { return !name.empty() && !contains_any(name, ":\r\n"); }

VPN_USER to_record(const User &user) {
    VPN_USER record{};
    copy_text(record.name, user.name);
    record.pptp = user.pptp;
    record.openvpn = user.openvpn;
    record.l2tp = user.l2tp;
    return record;
}

/// The records as a new array, never NULL for an empty list; NULL only when memory runs out.
VPN_USER *hand_over_users(const std::vector<VPN_USER> &records, int *count) {
    auto *array = allocate<VPN_USER>(std::max<size_t>(records.size(), 1));
    if (!array)
        return nullptr;
    std::copy(records.begin(), records.end(), array);
    store(count, records.size());
    return array;
}

std::optional<User> find_user(std::string_view name) {
    const auto users = read_users();
    if (!users)
        return std::nullopt;
    const auto found =
        std::find_if(users->begin(), users->end(), [&](const User &u) { return u.name == name; });
    return found == users->end() ? std::nullopt : std::optional{*found};
}

int add_user(const User &user) {
    const FileLock lock{user_file, FileLock::write};
    const auto users = read_users();
    if (users &&
        std::any_of(users->begin(), users->end(), [&](const User &u) { return u.name == user.name; }))
        return VPN_ERR_EXISTS;
    return colon_file::append(user_file, user_line(user), 0644) ? 0 : VPN_ERR_FILE;
}

/// Rewrites the list: valid lines of other users before the user's are kept, invalid ones dropped; the
/// user's line becomes `replacement` (none: it is left out); what follows is copied as it was.
int rewrite_user(std::string_view name, const std::optional<User> &replacement) {
    if (!exists(user_file))
        return VPN_ERR_FILE;
    bool found = false;
    const Status stored = edit_file(user_file, [&](std::string_view text) {
        std::string edited;
        for (const std::string_view line : split_lines(text)) {
            if (found) {
                append_line(edited, line);
                continue;
            }
            const auto user = parse_user(line);
            if (user && user->name == name) {
                found = true;
                if (replacement)
                    edited += user_line(*replacement);
            } else if (user) {
                append_line(edited, line);
            }
        }
        return found ? edited : std::string{text};
    });
    if (!found)
        return stored ? VPN_ERR_NOT_FOUND : VPN_ERR_FILE;
    return stored ? 0 : -1;
}

User user_of(std::string_view name, int pptp, int openvpn, int l2tp) {
    return User{std::string{name.substr(0, max_name)}, pptp != 0, openvpn != 0, l2tp != 0};
}

/// Runs the L2TP package's tool, or -1 when the package is not installed.
int l2tp_tool_run(std::string_view action, std::string_view argument = {}) {
    if (!Is_ZPKG_Installed(l2tp_package))
        return -1;
    Command command{l2tp_tool, action};
    if (!argument.empty())
        command.add(argument);
    return command.run().exit_status();
}

bool migrate_old_users() {
    const auto old = read_users(old_user_file);
    if (!old)
        return false;
    if (!create_if_missing(user_file, 0644))
        return false;
    for (User user : *old) {
        user.l2tp = user.name == administrator;
        // A name that the older list holds twice is added once.
        (void)add_user(user_of(user.name, user.pptp, user.openvpn, user.l2tp));
    }
    return true;
}

} // namespace

namespace ostra::vpn {

std::optional<User> parse_user(std::string_view line) {
    // Read field by field: the lists are long, and a line has at most four fields that matter.
    std::string_view fields[4];
    size_t found = 0;
    for (std::string_view rest = line; found < 4;) {
        const size_t colon = rest.find(':');
        fields[found++] = rest.substr(0, colon);
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    if (found < 3 || fields[0].empty())
        return std::nullopt;
    const auto flag = [&](size_t i) { return i < found && leading_int(fields[i]) != 0; };
    return User{std::string{fields[0]}, flag(1), flag(2), flag(3)};
}

std::optional<std::vector<User>> read_users(const char *path) {
    const auto text = read_file(path);
    if (!text)
        return std::nullopt;
    std::vector<User> users;
    for (const std::string_view line : split_lines(*text))
        if (auto user = parse_user(line))
            users.push_back(std::move(*user));
    return users;
}

bool ensure_files() {
    if (!create_if_missing(settings_file, 0644))
        return false;
    if (exists(user_file))
        return true;
    if (exists(old_user_file))
        return migrate_old_users();
    return add_user(User{administrator, true, true, true}) == 0;
}

} // namespace ostra::vpn

VPN_USER *Get_VPN_User_List(int *count, int *error) {
    return Get_VPN_User_List_For_Filter(0, 0, nullptr, nullptr, count, error);
}

VPN_USER *Get_VPN_User_List_For_Filter(int first, int last, const char *pattern, int *total, int *count,
                                       int *error) {
    store(count, 0);
    store(error, 0);
    if (first < 0 || last < 0 || first > last) {
        store(error, VPN_ERR_RANGE);
        return nullptr;
    }
    auto pager = UserPager::make(first, last, or_empty(pattern));
    const auto text = read_file(user_file);
    if (!text) {
        store(error, VPN_ERR_FILE);
        return nullptr;
    }
    // One pass over the text: the lists can be long.
    std::vector<VPN_USER> records;
    for (std::string_view rest = *text; !rest.empty();) {
        const auto user = parse_user(take_line(rest));
        if (user && pager->take(user->name))
            records.push_back(to_record(*user));
    }
    store(total, pager->total());
    VPN_USER *array = hand_over_users(records, count);
    if (!array)
        store(error, VPN_ERR_MEMORY);
    return array;
}

int Is_VPN_User(const char *name) { return name && find_user(name).has_value(); }

int Is_OpenVPN_User_Enable(const char *name) {
    const auto user = name ? find_user(name) : std::nullopt;
    return user && user->openvpn;
}

VPN_USER *Get_One_VPN_User_List(const char *name) {
    const auto user = name ? find_user(name) : std::nullopt;
    if (!user)
        return nullptr;
    auto *record = allocate<VPN_USER>();
    if (record)
        *record = to_record(*user);
    return record;
}

int Add_One_VPN_User(const char *name, int pptp, int openvpn, int l2tp) {
    if (!name || !is_storable_name(name))
        return VPN_ERR_NULL_NAME;
    return add_user(user_of(name, pptp, openvpn, l2tp));
}

int Edit_One_VPN_User(const char *name, int pptp, int openvpn, int l2tp) {
    if (!name || !is_storable_name(name))
        return VPN_ERR_NULL_NAME;
    return rewrite_user(name, user_of(name, pptp, openvpn, l2tp));
}

int Enable_One_VPN_User_PPTP(const char *name) {
    if (!name)
        return VPN_ERR_NULL_NAME;
    if (const auto user = find_user(name))
        return Edit_One_VPN_User(name, 1, user->openvpn, user->l2tp);
    return Add_One_VPN_User(name, 1, 0, 0);
}

int Remove_VPN_User(const char *name) {
    if (!name)
        return VPN_ERR_NOT_FOUND;
    const int result = rewrite_user(name, std::nullopt);
    end_connections(name, Connections::all);
    (void)L2TP_Remove_User(name);
    return result;
}

int Is_L2TP_Installed() { return Is_ZPKG_Installed(l2tp_package) ? 1 : 0; }

int Is_L2TP_Online_User_And_Kill(const char *user) {
    return l2tp_tool_run("--remove_online_user_by_name", fmt::format("name={}", or_empty(user)));
}

int Kill_L2TP_Online(const char *interface) {
    return l2tp_tool_run("--remove_online_user_by_ifname", fmt::format("ifname={}", or_empty(interface)));
}

int L2TP_Remove_User(const char *user) {
    return l2tp_tool_run("--remove_users", fmt::format("name={}", or_empty(user)));
}

int Init_L2TP_User_Conf() {
    int status = l2tp_tool_run("--remove_all_users");
    if (status == -1)
        return -1;
    for (const User &user : read_users().value_or(std::vector<User>{}))
        if (user.l2tp && Is_User_Enable(user.name.c_str()) == 1 &&
            Is_User_Account_Expiry(user.name.c_str()) == 0)
            status = l2tp_tool_run("--add_users", fmt::format("name={}", user.name));
    return status;
}
