#pragma once

#include "accounts/sysv.h"

#include <array>
#include <optional>
#include <ostra/accounts/roles.h>
#include <ostra/platform/ini.h>
#include <ostra/platform/packages.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the role object's operations share.

namespace ostra::roles {

inline constexpr char role_file[] = "/etc/config/role_delegation.conf";
inline constexpr char predefined_file[] = "/etc/role_predef.conf";
inline constexpr size_t flag_count = ROLE_COUNT;
/// Sessions and delegations older than this, in seconds of uptime, are computed again.
inline constexpr long freshness = 599;

/// A flags text of exactly nine characters.
using Flags = std::string;
inline Flags no_roles() { return Flags(flag_count, '0'); }

inline constexpr std::array<std::string_view, 4> sections{"users", "groups", "domain_users", "domain_groups"};
inline bool is_type(int type) { return type >= 0 && type < static_cast<int>(sections.size()); }
inline bool is_role(int role) { return role >= 0 && role < ROLE_COUNT; }
inline bool is_group_type(int type) { return type == ROLE_LOCAL_GROUP || type == ROLE_DOMAIN_GROUP; }
/// The section of a type; unknown types are taken for local users where an operation says so.
inline std::string_view section_or_users(int type) { return sections[is_type(type) ? type : 0]; }

} // namespace ostra::roles

struct role_data;

namespace ostra::roles {

/// Releases the write lock when the object holds it.
void release_write_lock(role_data &data);
/// The flags that the loaded document holds for an account; nothing when it holds none.
std::optional<std::string> stored_flags(const CONF_DIR *document, std::string_view section,
                                        const std::string &name);
/// True when the account may not hold roles: the admin user, a member of the administrators group and the
/// group itself, and local accounts that do not exist.
bool is_refused(int type, const std::string &name);
/// The flags with the roles that their roles include.
Flags with_inclusions(Flags flags);
bool has_any_role(std::string_view flags);

/// The changing operations, in the object's document under the write lock; 1, or 0.
int change_delegation(role_data &data, std::string_view section, const std::string &name,
                      const std::string &flags);
int set_role(role_data &data, const std::string &name, int role, int type);
int remove_role(role_data &data, const std::string &name, int role, int type);
int refresh(role_data &data);
int save(role_data &data);
int discard(role_data &data);
int remove_account(role_data &data, const std::string &name, int type);

/// Reading through the shared cache: flags of an account in any letter case, and a section's key lines
/// with the section's name matched exactly.
std::optional<std::string> cached_flags(const role_data &data, std::string_view section,
                                        const std::string &name);
std::vector<std::pair<std::string, std::string>> cached_section(const role_data &data,
                                                                std::string_view section);
/// Refreshes and saves the delegations when they were last refreshed more than a while of uptime ago.
void refresh_when_stale(role_data &data);
/// The roles that the user holds in effect, from its session when that is fresh.
Flags effective_flags(role_data &data, const std::string &name);

} // namespace ostra::roles

/// The data behind a role object.
struct role_data {
    CONF_DIR *document = nullptr;
    CONF_DIR *predefined = nullptr;
    bool holds_write_lock = false;
    bool apps_fetched = false;
    ZPKG_INFO *apps = nullptr;
    int app_count = 0;
};
