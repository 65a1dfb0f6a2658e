#include "accounts/roles.h"

#include "support/c_api.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <ctime>
#include <fmt/format.h>
#include <new>
#include <ostra/accounts/role_cache.h>
#include <ostra/platform/local_accounts.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace ostra;
using namespace ostra::roles;

// NOLINTBEGIN(bugprone-reserved-identifier): the names that callers know the tables by.
const char *const __role_name__[ROLE_COUNT + 1] = {
    "__ROLE_START",
    "ROLE_SYSTEM_MANAGEMENT",
    "ROLE_APPLICATION_MANAGEMENT",
    "ROLE_ACCESS_MANAGEMENT",
    "ROLE_SYSTEM_MONITORING",
    "ROLE_USER_GROUP_MANAGEMENT",
    "ROLE_SHARED_FOLDER_MANAGEMENT",
    "ROLE_BACKUP_MANAGEMENT",
    "ROLE_BACKUP_OPERATION",
    "__ROLE_COUNT",
};
const char *const __role_desc__[ROLE_COUNT + 1] = {
    "START",
    "System Management Desc",
    "Application Management Desc",
    "Access Management Desc",
    "System Monitoring Desc",
    "User and Group Management Desc",
    "Shared Folder Management Desc",
    "Backup Management Desc",
    "Backup Operation Desc",
    "Role Count",
};
const uint32_t __role_includes__[ROLE_COUNT][ROLE_INCLUDES_WIDTH] = {
    {}, {2, 3, 4, 5, 6, 7, 8}, {}, {}, {}, {}, {}, {6}, {6},
};
// NOLINTEND(bugprone-reserved-identifier)

static_assert(sizeof(role_delegation_row) == 440);
static_assert(offsetof(role_delegation_row, roles) == 168 && offsetof(role_delegation_row, count) == 176);

namespace {

constexpr int delegation_limit = 32;
constexpr size_t app_name_size = 257;
constexpr char download_folder[] = "/home/httpd/cgi-bin/download";
constexpr std::string_view export_prefix = "delegation";
constexpr std::string_view csv_header =
    "Type,Delegation,System Management,Application Management,Access Management,System Monitoring,User and "
    "Group Management,Shared Folder Management,Backup Management,Backup Operation\n";
constexpr std::array<std::string_view, 4> type_labels{"Local User", "Local Group", "Domain User",
                                                      "Domain Group"};

role_data &data_of(role_handle *h) { return *h->data; }

/// An array of `size` numbers for the caller, holding those of the roles whose flag is set.
int hand_over_roles(std::string_view flags, size_t first, size_t size, int32_t **out) {
    if (!out)
        return 0;
    auto *roles = allocate<int32_t>(size);
    if (!roles)
        return 0;
    int count = 0;
    for (size_t role = first; role < std::min(flags.size(), flag_count); ++role)
        if (flags[role] == '1')
            roles[count++] = static_cast<int32_t>(role);
    *out = roles;
    return count;
}

int set_user_role(role_handle *h, const char *name, int role, int type) {
    return h && name ? set_role(data_of(h), name, role, type) : 0;
}

int set_user_role_flags(role_handle *h, const char *name, const char *flags, int type) {
    if (!h || !name || !flags)
        return 0;
    return change_delegation(data_of(h), section_or_users(type), name,
                             std::string{flags}.substr(0, flag_count));
}

int remove_user_role(role_handle *h, const char *name, int role, int type) {
    return h && name ? remove_role(data_of(h), name, role, type) : 0;
}

int count_delegations(role_handle *h, int type) {
    if (!h || !is_type(type))
        return 0;
    role_data &data = data_of(h);
    if (!data.document && !(data.document = Conf_Dir_Load(role_file)))
        return 0;
    return std::max(0, Conf_Dir_Enum_Key(
                           data.document, std::string{sections[type]}.c_str(),
                           [](const char *, void *) { return 0; }, nullptr));
}

int save_role_data(role_handle *h) { return h ? save(data_of(h)) : 0; }
int discard_role_data(role_handle *h) { return h ? discard(data_of(h)) : 0; }
int role_get_limit(role_handle *) { return delegation_limit; }

int get_user_roles(role_handle *h, const char *name, int32_t **roles) {
    if (!h || !name)
        return 0;
    auto flags = cached_flags(data_of(h), "domain_users", name);
    if (!flags)
        flags = cached_flags(data_of(h), "users", name);
    return flags ? hand_over_roles(*flags, 1, flag_count, roles) : 0;
}

int list_role_includes(role_handle *, int role, int32_t **roles) {
    if (!is_role(role) || !roles)
        return 0;
    auto *included = allocate<int32_t>(flag_count + 1);
    if (!included)
        return 0;
    int count = 0;
    for (const uint32_t number : __role_includes__[role]) {
        if (number == 0 || count == static_cast<int>(flag_count))
            break;
        included[count++] = static_cast<int32_t>(number);
    }
    *roles = included;
    return count;
}

void free_rows(role_delegation_row *rows, size_t count) {
    for (size_t i = 0; i < count; ++i)
        std::free(rows[i].roles);
    std::free(rows);
}

int list_delegations(role_handle *h, role_delegation_row **rows, int type) {
    if (!h || !rows || !is_type(type))
        return 0;
    role_data &data = data_of(h);
    refresh_when_stale(data);
    const auto lines = cached_section(data, sections[type]);
    if (lines.empty())
        return 0;
    auto *listed = allocate<role_delegation_row>(lines.size());
    if (!listed)
        return 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto &[name, flags] = lines[i];
        copy_text(listed[i].name, name);
        if (flags.size() >= flag_count)
            listed[i].count = hand_over_roles(flags, 1, flag_count, &listed[i].roles);
        if (flags.size() >= flag_count && !listed[i].roles) {
            free_rows(listed, i);
            return 0;
        }
    }
    *rows = listed;
    return static_cast<int>(lines.size());
}

int get_effective_roles(role_handle *h, const char *name, int32_t **roles) {
    if (!h || !name)
        return 0;
    const Flags flags = effective_flags(data_of(h), name);
    return has_any_role(flags) ? hand_over_roles(flags, 0, flag_count, roles) : 0;
}

/// A role's name as the management interface shows it: "ROLE_BACKUP_OPERATION" is "backup_operation".
int get_role_name(role_handle *, int role, char *out, int len) {
    if (!is_role(role) || !out)
        return 0;
    std::string_view name = __role_name__[role];
    if (name.starts_with("ROLE_"))
        name.remove_prefix(5);
    copy_text(out, len, to_lower(name));
    return 1;
}

int get_role_desc(role_handle *, int role, char *out, int len) {
    if (!is_role(role) || !out)
        return 0;
    copy_text(out, len, __role_desc__[role]);
    return 1;
}

/// True when a role list, numbers joined by ',' up to a "null", names the role.
bool names_role(std::string_view list, int role) {
    for (const std::string_view token : split(list, ',')) {
        if (trim(token) == "null")
            return false;
        if (parse_integer(trim(token)) == role)
            return true;
    }
    return false;
}

void add_app(std::vector<std::string> &apps, std::string_view name) {
    for (const std::string &app : apps)
        if (equals_ignoring_case(app, name))
            return;
    apps.emplace_back(name);
}

int list_role_apps(role_handle *h, int role, char **apps) {
    if (!h || !apps || !is_role(role))
        return 0;
    role_data &data = data_of(h);
    if (!data.apps_fetched) {
        data.app_count = std::max(0, Get_All_ZPKG_Info(&data.apps));
        data.apps_fetched = true;
    }
    if (!data.apps)
        return 0;
    const std::span packages{data.apps, static_cast<size_t>(data.app_count)};
    std::vector<std::string> names;
    for (const ZPKG_INFO &package : packages)
        if (names_role(field_text(package.roles), role))
            add_app(names, field_text(package.name));
    if (role >= 1 && (data.predefined || (data.predefined = Conf_Dir_Load(predefined_file)))) {
        for (int i = 0; i < data.predefined->section_count; ++i) {
            const std::string app = data.predefined->section_names[i];
            const auto carried =
                std::find_if(packages.begin(), packages.end(), [&](const ZPKG_INFO &package) {
                    return equals_ignoring_case(field_text(package.name), app) &&
                           field_text(package.roles) != "null";
                });
            if (carried != packages.end())
                continue;
            const auto list = stored_flags(data.predefined, app, "role_delegation");
            if (list && names_role(*list, role))
                add_app(names, app);
        }
    }
    if (names.empty())
        return 0;
    auto *slots = static_cast<char *>(std::calloc(names.size(), app_name_size));
    if (!slots)
        return 0;
    for (size_t i = 0; i < names.size(); ++i)
        copy_text(slots + i * app_name_size, app_name_size, names[i]);
    *apps = slots;
    return static_cast<int>(names.size());
}

int has_role(role_handle *h, const char *name, int role) {
    if (!h || !name || !is_role(role))
        return 0;
    return effective_flags(data_of(h), name)[role] == '1' ? 1 : 0;
}

int refresh_role_data(role_handle *h) { return h ? refresh(data_of(h)) : 0; }

/// A CSV field, quoted when it holds the separator or a quote.
std::string csv_field(std::string_view text) {
    if (!contains_any(text, ",\"\r\n"))
        return std::string{text};
    return fmt::format("\"{}\"", replace_all(text, "\"", "\"\""));
}

void remove_exports_in(const char *folder) {
    for (const std::string &name : list_folder(folder).value_or(std::vector<std::string>{}))
        if (std::string_view{name}.starts_with(export_prefix))
            (void)remove_file(fmt::format("{}/{}", folder, name));
}

int export_role_csv(role_handle *h, char *out, int len) {
    if (!h || !out)
        return 0;
    const time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    const std::string name =
        fmt::format("{}-{}{:02}{:02}-{:02}{:02}{:02}.csv", export_prefix, local.tm_year + 1900,
                    local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    copy_text(out, len, name);
    if (!is_folder(download_folder))
        (void)make_folders(download_folder, 0755);
    remove_exports_in(download_folder);
    remove_exports_in("/tmp");

    std::string text{csv_header};
    for (int type = 0; type < static_cast<int>(type_labels.size()); ++type) {
        role_delegation_row *rows = nullptr;
        const int count = list_delegations(h, &rows, type);
        for (int i = 0; i < count; ++i) {
            Flags flags = no_roles();
            for (int r = 0; r < rows[i].count; ++r)
                flags[static_cast<size_t>(rows[i].roles[r])] = '1';
            std::vector<std::string_view> fields;
            for (size_t role = 1; role < flag_count; ++role)
                fields.push_back(std::string_view{flags}.substr(role, 1));
            text += fmt::format("{},{},{}\n", type_labels[type], csv_field(rows[i].name), join(fields, ","));
        }
        free_rows(rows, static_cast<size_t>(std::max(count, 0)));
    }
    const std::string path = fmt::format("/tmp/{}", name);
    const Fd file = open_fd(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    if (!file || !write_all(file.get(), text) || fsync(file.get()) != 0)
        return 0;
    const std::string link = fmt::format("{}/{}", download_folder, name);
    (void)remove_file(link);
    return symlink(path.c_str(), link.c_str()) == 0 ? 1 : 0;
}

int remove_delegation(role_handle *h, const char *name, int type) {
    return h && name ? remove_account(data_of(h), name, type) : 0;
}

} // namespace

int role_init(role_handle **h) {
    if (!h)
        return -1;
    auto *handle = allocate<role_handle>();
    auto *data = new (std::nothrow) role_data{};
    if (!handle || !data) {
        std::free(handle);
        delete data;
        return -1;
    }
    *handle = role_handle{set_user_role,
                          set_user_role_flags,
                          remove_user_role,
                          count_delegations,
                          save_role_data,
                          discard_role_data,
                          role_get_limit,
                          get_user_roles,
                          list_role_includes,
                          list_delegations,
                          get_effective_roles,
                          get_role_name,
                          get_role_desc,
                          list_role_apps,
                          has_role,
                          nullptr,
                          refresh_role_data,
                          export_role_csv,
                          remove_delegation,
                          data};
    *h = handle;
    return 0;
}

int role_destroy(role_handle *h) {
    // Only a handle that role_init made has data; anything else is not the library's to free.
    if (!h || !h->data)
        return 0;
    role_data &data = data_of(h);
    release_write_lock(data);
    std::free(data.apps);
    Conf_Dir_Free(data.document);
    Conf_Dir_Free(data.predefined);
    delete h->data;
    std::free(h);
    return 0;
}

int role_get_role_count() { return ROLE_COUNT; }

int Role_Is_User_Delegated(const char *name, int role) {
    role_handle *h = nullptr;
    if (role_init(&h) != 0)
        return 0;
    const int held = h->has_role(h, name, role);
    (void)role_destroy(h);
    return held;
}

int Is_User_Admins_Or_Delegated(const char *name, int role) {
    if (name && User_Belongs_To_Group(name, "administrators"))
        return 1;
    return Role_Is_User_Delegated(name, role);
}

int Role_Refresh_Data() {
    role_handle *h = nullptr;
    if (role_init(&h) == 0) {
        role_data &data = data_of(h);
        data.document = Conf_Dir_Load(role_file);
        data.predefined = Conf_Dir_Load(predefined_file);
        (void)h->refresh_role_data(h);
        (void)h->save_role_data(h);
        (void)role_destroy(h);
    }
    (void)auth_role_clean_session();
    return 1;
}
