#include "accounts/roles.h"

#include "accounts/directory.h"
#include "support/c_api.h"
#include "support/text.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <grp.h>
#include <ostra/accounts/role_cache.h>
#include <ostra/platform/accounts.h>
#include <sys/sysinfo.h>
#include <unordered_map>
#include <vector>

using namespace ostra;
using namespace ostra::roles;

// Changing delegations under the unit's lock of the role file, reading them through the shared cache, and
// the roles that a user holds in effect.

namespace {

std::binary_semaphore write_threads{1};
constexpr SystemVLock write_lock{0x6541459, &write_threads};
std::binary_semaphore refresh_threads{1};
constexpr SystemVLock refresh_lock{0x6541460, &refresh_threads};

constexpr std::string_view administrators = "administrators";
constexpr char global_section[] = "global";
constexpr char uptime_key[] = "uptime";
// A line end is never stored, so it tells a missing key.
constexpr char absent[] = "\n";

/// Holds the write lock for a scope unless the object holds it already.
class WriteHold {
public:
    explicit WriteHold(const role_data &data)
        : taken_{!data.holds_write_lock && write_lock.take()}, held_{data.holds_write_lock || taken_} {}
    ~WriteHold() {
        if (taken_)
            write_lock.release();
    }
    WriteHold(const WriteHold &) = delete;
    WriteHold &operator=(const WriteHold &) = delete;
    explicit operator bool() const { return held_; }

private:
    bool taken_;
    bool held_;
};

bool load(CONF_DIR *&document, const char *path) {
    if (!document)
        document = Conf_Dir_Load(path);
    return document != nullptr;
}

bool reload(CONF_DIR *&document, const char *path) {
    Conf_Dir_Free(document);
    document = Conf_Dir_Load(path);
    return document != nullptr;
}

/// Takes the write lock at an object's first change, and loads the file as it is under the lock, so that
/// no change of another process is undone.
bool begin_change(role_data &data) {
    if (data.holds_write_lock)
        return load(data.document, role_file);
    if (!write_lock.take())
        return false;
    data.holds_write_lock = true;
    return reload(data.document, role_file);
}

/// A name that would change the structure of the file: its keys hold no '=', and a line that begins with
/// '[', '#' or ';' is something else.
bool is_writable_key(std::string_view name) {
    return !name.empty() && !contains_any(name, "=\r\n") && !is_one_of(name.front(), "[#;") &&
           trim(name) == name;
}

bool is_known_user(const std::string &name) { return directory::user_named(name).has_value(); }

bool is_known_group(const std::string &name) {
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group *found = nullptr;
    return getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 && found;
}

unsigned long current_uptime() {
    struct sysinfo info {};
    return sysinfo(&info) == 0 ? static_cast<unsigned long>(info.uptime) : 0;
}

bool is_fresh(unsigned long then, unsigned long now) {
    const long difference = static_cast<long>(now) - static_cast<long>(then);
    return difference <= freshness && difference >= -freshness;
}

/// Marks the session of an account as needing its roles computed again, when it has one.
void mark_session(const std::string &name) {
    auth_role_session record{};
    if (auth_role_get_session(&record, name.c_str()) != 0)
        return;
    record.state = AUTH_ROLE_STALE;
    (void)auth_role_add_session(&record);
}

void mark_sessions_of(std::string_view section, const std::string &name) {
    if (section != "groups" && section != "domain_groups") {
        mark_session(name);
        return;
    }
    NAS_USER_NAME_EX *members = nullptr;
    int count = 0;
    (void)Get_NAS_User_List_Of_Group_Ex2(name.c_str(), &members, &count, 0);
    const Malloced<NAS_USER_NAME_EX> owned{members};
    for (int i = 0; i < count && members; ++i)
        mark_session(std::string{field_text(members[i].name)});
}

std::vector<std::string> keys_of(const CONF_DIR *document, std::string_view section) {
    std::vector<std::string> keys;
    (void)Conf_Dir_Enum_Key(
        document, std::string{section}.c_str(),
        [](const char *key, void *cookie) {
            static_cast<std::vector<std::string> *>(cookie)->emplace_back(key);
            return 0;
        },
        &keys);
    return keys;
}

Flags padded(std::string_view flags) {
    Flags text{flags.substr(0, flag_count)};
    text.resize(flag_count, '0');
    return text;
}

} // namespace

namespace ostra::roles {

void release_write_lock(role_data &data) {
    if (data.holds_write_lock)
        write_lock.release();
    data.holds_write_lock = false;
}

std::optional<std::string> stored_flags(const CONF_DIR *document, std::string_view section,
                                        const std::string &name) {
    char value[64];
    (void)Conf_Dir_Get_Str(document, std::string{section}.c_str(), name.c_str(), absent, value, sizeof value);
    if (std::string_view{value} == absent)
        return std::nullopt;
    return std::string{value};
}

bool is_refused(int type, const std::string &name) {
    switch (type) {
    case ROLE_LOCAL_USER: {
        if (name == "admin" || !is_known_user(name))
            return true;
        const auto groups = directory::groups_of(name);
        return !groups || std::find(groups->begin(), groups->end(), administrators) != groups->end();
    }
    case ROLE_LOCAL_GROUP:
        return name == administrators || !is_known_group(name);
    default:
        return false;
    }
}

Flags with_inclusions(Flags flags) {
    for (size_t role = 0; role < flag_count; ++role) {
        if (flags[role] == '0')
            continue;
        for (const uint32_t included : __role_includes__[role]) {
            if (included == 0)
                break;
            if (included < flag_count)
                flags[included] = '1';
        }
    }
    return flags;
}

bool has_any_role(std::string_view flags) { return contains(flags.substr(0, flag_count), "1"); }

int change_delegation(role_data &data, std::string_view section, const std::string &name,
                      const std::string &flags) {
    if (!load(data.document, role_file) || !is_writable_key(name) || has_line_break(flags))
        return 0;
    if (!begin_change(data))
        return 0;
    if (Conf_Dir_Set_Str(data.document, std::string{section}.c_str(), name.c_str(), flags.c_str()) != 0)
        return 0;
    mark_sessions_of(section, name);
    return 1;
}

int set_role(role_data &data, const std::string &name, int role, int type) {
    if (!is_type(type) || is_refused(type, name) || !load(data.document, role_file) || !is_writable_key(name))
        return 0;
    if (!begin_change(data))
        return 0;
    Flags flags = padded(stored_flags(data.document, sections[type], name).value_or(no_roles()));
    if (is_role(role))
        flags[role] = '1';
    return change_delegation(data, sections[type], name, with_inclusions(flags));
}

int remove_role(role_data &data, const std::string &name, int role, int type) {
    const std::string_view section = section_or_users(type);
    if (!load(data.document, role_file))
        return 0;
    if (!stored_flags(data.document, section, name))
        return 1;
    if (!begin_change(data))
        return 0;
    const auto stored = stored_flags(data.document, section, name);
    if (!stored)
        return 1;
    Flags flags = padded(*stored);
    if (is_role(role))
        flags[role] = '0';
    return change_delegation(data, section, name, flags);
}

int refresh(role_data &data) {
    if (!load(data.document, role_file) || !begin_change(data))
        return 0;
    for (size_t type = 0; type < sections.size(); ++type) {
        const std::string_view section = sections[type];
        for (const std::string &name : keys_of(data.document, section)) {
            const std::string flags = stored_flags(data.document, section, name).value_or("");
            if (has_any_role(flags) && !is_refused(static_cast<int>(type), name)) {
                (void)change_delegation(data, section, name, with_inclusions(padded(flags)));
            } else {
                mark_session(name);
                (void)Conf_Dir_Remove(data.document, std::string{section}.c_str(), name.c_str());
            }
        }
    }
    return 1;
}

int save(role_data &data) {
    bool written = true;
    if (data.document) {
        const WriteHold held{data};
        written = held && Conf_Dir_Wirte_File(data.document) == 0;
        if (held)
            (void)Role_Conf_Reload_data(role_file, 1);
    }
    release_write_lock(data);
    return written ? 1 : 0;
}

int discard(role_data &data) {
    release_write_lock(data);
    if (data.document)
        (void)reload(data.document, role_file);
    return 1;
}

int remove_account(role_data &data, const std::string &name, int type) {
    const std::string_view section = section_or_users(type);
    {
        const WriteHold held{data};
        if (held) {
            (void)Conf_Remove_Field(role_file, std::string{section}.c_str(), name.c_str());
            (void)Role_Conf_Reload_data(role_file, 1);
        }
    }
    if (data.document)
        (void)Conf_Dir_Remove(data.document, std::string{section}.c_str(), name.c_str());
    mark_sessions_of(section, name);
    return 1;
}

std::optional<std::string> cached_flags(const role_data &data, std::string_view section,
                                        const std::string &name) {
    char value[flag_count + 1]{};
    const WriteHold held{data};
    if (!held)
        return std::nullopt;
    if (Role_Conf_Get_Value(role_file, std::string{section}.c_str(), name.c_str(), value, sizeof value,
                            ROLE_CONF_IGNORE_CASE) != 1)
        return std::nullopt;
    return std::string{value, strnlen(value, sizeof value)};
}

std::vector<std::pair<std::string, std::string>> cached_section(const role_data &data,
                                                                std::string_view section) {
    std::vector<std::pair<std::string, std::string>> lines;
    const WriteHold held{data};
    if (!held)
        return lines;
    (void)Role_Conf_Iterate_Data(
        role_file, std::string{section}.c_str(), 1,
        [](const char *key, const char *value, void *context, int) {
            static_cast<std::vector<std::pair<std::string, std::string>> *>(context)->emplace_back(key,
                                                                                                   value);
            return 0;
        },
        &lines);
    return lines;
}

/// The accounts of a section in the cache, by their names in lower case, as a lookup in any letter case
/// finds them.
std::unordered_map<std::string, std::string> accounts_in(const role_data &data, std::string_view section) {
    std::unordered_map<std::string, std::string> accounts;
    const WriteHold held{data};
    if (!held)
        return accounts;
    (void)Role_Conf_Iterate_Data(
        role_file, std::string{section}.c_str(), ROLE_CONF_IGNORE_CASE,
        [](const char *key, const char *value, void *context, int) {
            static_cast<std::unordered_map<std::string, std::string> *>(context)->try_emplace(to_lower(key),
                                                                                              value);
            return 0;
        },
        &accounts);
    return accounts;
}

void refresh_when_stale(role_data &data) {
    const Hold held{refresh_lock};
    if (!held)
        return;
    const unsigned long now = current_uptime();
    const auto stored = cached_flags(data, global_section, uptime_key);
    const unsigned long then = stored ? std::strtoul(stored->c_str(), nullptr, 10) : 0;
    if (is_fresh(then, now))
        return;
    (void)refresh(data);
    (void)save(data);
    const WriteHold write{data};
    if (!write || !load(data.document, role_file))
        return;
    const std::string refreshed = std::to_string(now);
    (void)Conf_Dir_Set_Str(data.document, global_section, uptime_key, refreshed.c_str());
    (void)Conf_Dir_Wirte_File(data.document);
    (void)Role_Conf_Reload_data(role_file, 1);
}

Flags effective_flags(role_data &data, const std::string &name) {
    auth_role_session record{};
    const bool has_session = auth_role_get_session(&record, name.c_str()) == 0;
    const unsigned long now = current_uptime();
    refresh_when_stale(data);
    const bool session_fresh = has_session && is_fresh(record.computed, now);
    if (session_fresh && record.state == AUTH_ROLE_VALID)
        return padded(std::string_view{record.flags, strnlen(record.flags, flag_count)});
    if (session_fresh && record.state == AUTH_ROLE_NONE)
        return no_roles();

    Flags result = no_roles();
    if (is_known_user(name)) {
        if (auto own = cached_flags(data, "domain_users", name);
            own || (own = cached_flags(data, "users", name)))
            result = padded(*own);
        // Each section is read once, not once for each of the user's groups.
        const auto domain_groups = accounts_in(data, "domain_groups");
        const auto local_groups = accounts_in(data, "groups");
        for (const std::string &group : directory::groups_of(name).value_or(std::vector<std::string>{})) {
            auto found = domain_groups.find(to_lower(group));
            if (found == domain_groups.end() &&
                (found = local_groups.find(to_lower(group))) == local_groups.end())
                continue;
            const std::string_view flags = std::string_view{found->second}.substr(0, flag_count);
            for (size_t role = 0; role < flags.size(); ++role)
                if (flags[role] == '1')
                    result[role] = '1';
        }
    }
    if (has_session &&
        (record.state == AUTH_ROLE_STALE || (!session_fresh && record.state == AUTH_ROLE_VALID))) {
        auth_role_session updated{};
        copy_text(updated.name, name);
        updated.state = has_any_role(result) ? AUTH_ROLE_VALID : AUTH_ROLE_NONE;
        copy_text(updated.flags, result);
        updated.computed = static_cast<uint32_t>(now);
        (void)auth_role_add_session(&updated);
    }
    return result;
}

} // namespace ostra::roles
