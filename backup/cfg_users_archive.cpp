#include <ostra/backup/settings_archive.h>
#include <ostra/backup/users_archive.h>

#include "backup/archive.h"
#include "core/file_edit.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <array>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <fmt/format.h>
#include <optional>
#include <ostra/core/text.h>
#include <ostra/platform/address_book.h>
#include <ostra/platform/local_accounts.h>
#include <ostra/platform/quota.h>
#include <ostra/platform/volumes.h>
#include <ostra/system/identity.h>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

using namespace ostra;

namespace {

constexpr char download_folder[] = "/home/httpd/cgi-bin/download";
constexpr char packing_folder[] = "/backupusers";
constexpr char quota_list[] = "/backupusers/quota.list";
constexpr char unpacked_folder[] = "/tmp/backupusers";
constexpr char unpacked_shadow[] = "/tmp/backupusers/shadow";
constexpr char unpacked_passwd[] = "/tmp/backupusers/passwd";
constexpr char unpacked_group[] = "/tmp/backupusers/group";
constexpr char unpacked_smbpasswd[] = "/tmp/backupusers/smbpasswd";
constexpr char unpacked_quota[] = "/tmp/backupusers/quota.list";
constexpr char unpacked_book[] = "/tmp/backupusers/user_group.db";
constexpr char live_shadow[] = "/etc/config/shadow";
constexpr char live_smbpasswd[] = "/etc/config/smbpasswd";
constexpr char administrators[] = "administrators";

constexpr std::string_view account_files[] = {"passwd", "shadow", "smbpasswd", "group", "user_group.db"};

constexpr int user_exists[] = {-8, -15};
constexpr int group_exists[] = {-8, -16};
constexpr size_t max_user_line = 511;
constexpr size_t max_group_line = 1023999;
constexpr size_t max_nt_hash = 39;
constexpr size_t max_server_name = 14;

bool is_one_of(int result, std::span<const int> codes) {
    return std::find(codes.begin(), codes.end(), result) != codes.end();
}

/// The lines of a file, each cut to the length that the format allows; nothing when it cannot be read.
std::optional<std::vector<std::string>> lines_of(ZString path, size_t longest) {
    const auto text = read_file(path);
    if (!text)
        return std::nullopt;
    std::vector<std::string> lines;
    for (const std::string_view line : split_lines(*text))
        lines.emplace_back(line.substr(0, longest));
    return lines;
}

std::string field(const std::vector<std::string> &fields, size_t index) {
    return index < fields.size() ? fields[index] : std::string{};
}

/// Replaces one field of the first line of `user` in a live account file, under its lock.
Status replace_field(ZString path, std::string_view user, size_t index, std::string_view value) {
    return edit_file(path, [&](std::string_view text) {
        std::string changed;
        bool done = false;
        for (const std::string_view line : split_lines(text)) {
            auto fields = split(line, ':');
            if (!done && !fields.empty() && fields[0] == user && index < fields.size()) {
                fields[index] = value;
                append_line(changed, join(fields, ":"));
                done = true;
            } else {
                append_line(changed, line);
            }
        }
        return changed;
    });
}

/// The unpacked archive's account files, each read once for a whole import rather than once for each user.
struct Archive {
    std::optional<std::vector<std::string>> shadow_lines;
    std::unordered_map<std::string, std::vector<std::string>> shadow;    ///< the last line of each user
    std::unordered_map<std::string, std::vector<std::string>> smbpasswd; ///< the first line of each user
    bool has_smbpasswd = false;
    std::optional<std::unordered_map<std::string, std::vector<int>>> quotas;
    std::unordered_map<std::string, uid_t> uids; ///< by the name in lower case, the first line of each
    std::unordered_set<std::string> administrators;
};

void index_entries(const std::vector<std::string> &lines,
                   std::unordered_map<std::string, std::vector<std::string>> &index, bool last) {
    for (const std::string &line : lines) {
        const auto fields = split(line, ':');
        if (fields.empty())
            continue;
        std::vector<std::string> entry{fields.begin(), fields.end()};
        if (last)
            index[entry[0]] = std::move(entry);
        else
            index.try_emplace(entry[0], std::move(entry));
    }
}

Archive read_archive() {
    Archive archive;
    archive.shadow_lines = lines_of(unpacked_shadow, max_user_line);
    if (archive.shadow_lines)
        index_entries(*archive.shadow_lines, archive.shadow, true);
    if (const auto lines = lines_of(unpacked_smbpasswd, max_user_line)) {
        archive.has_smbpasswd = true;
        index_entries(*lines, archive.smbpasswd, false);
    }
    if (const auto lines = lines_of(unpacked_quota, max_user_line)) {
        archive.quotas.emplace();
        for (const std::string &line : *lines)
            if (const auto fields = split(line, '/'); !line.empty() && fields.size() >= 5)
                (*archive.quotas)[std::string{fields[4]}].push_back(leading_int(fields[2]));
    }
    // As get_uid_by_name_from_file reads a passwd file.
    const std::string passwd = read_file(unpacked_passwd).value_or("");
    for (const std::string_view line : split_lines(passwd)) {
        const auto fields = split(trim_left(line), ':');
        const auto id = fields.size() >= 4 ? parse_integer(fields[2]) : std::nullopt;
        if (id && *id >= 0 && *id < static_cast<uid_t>(-1) && !line.starts_with('#'))
            archive.uids.try_emplace(to_lower(fields[0]), static_cast<uid_t>(*id));
    }
    // As the platform reads a group file: the first entry of the group, its members after the third ':'.
    const std::string group = read_file(unpacked_group).value_or("");
    for (const std::string_view line : split_lines(group)) {
        const auto fields = split(line, ':');
        if (line.empty() || line.starts_with('#') || fields[0] != administrators)
            continue;
        if (fields.size() > 3)
            for (const std::string_view member : split(fields[3], ','))
                archive.administrators.emplace(member);
        break;
    }
    return archive;
}

bool is_administrator(const char *user, const Archive &archive) {
    return User_Belongs_To_Group(user, administrators) || archive.administrators.contains(user);
}

int update_shadow(const char *user, const Archive &archive) {
    if (!archive.shadow_lines || !exists(live_shadow))
        return 1;
    const auto found = archive.shadow.find(user);
    const std::vector<std::string> entry =
        found == archive.shadow.end() ? std::vector<std::string>{} : found->second;
    const std::string hash = field(entry, 1);
    // The user was just made without a password: the archive's hash goes in whatever the line holds.
    if (!hash.empty())
        (void)replace_field(live_shadow, user, 1, hash);
    const int minimum = leading_int(field(entry, 3));
    const int maximum = leading_int(field(entry, 4));
    const int expiry = leading_int(field(entry, 7));
    if (maximum < minimum)
        (void)Command{"/usr/local/bin/chage", "-m", "100000", user}.run();
    if (expiry >= 1)
        (void)Command{"/usr/local/bin/chage", "-E", expiry, user}.run();
    return 0;
}

int update_smb(const char *user, const Archive &archive) {
    if (!archive.has_smbpasswd || !exists(live_smbpasswd))
        return 1;
    const auto found = archive.smbpasswd.find(user);
    const std::vector<std::string> entry =
        found == archive.smbpasswd.end() ? std::vector<std::string>{} : found->second;
    const std::string hash = field(entry, 3).substr(0, max_nt_hash);
    const bool disabled = field(entry, 4).starts_with("[D");
    int result = 0;
    if (!hash.empty())
        result = replace_field(live_smbpasswd, user, 3, hash) ? 0 : -1;
    if (disabled)
        (void)Command{"/usr/local/samba/bin/smbpasswd", "-d", user}.run();
    return result;
}

int update_quota(const char *user, const Archive &archive) {
    if (!archive.quotas)
        return -1;
    if (const auto found = archive.quotas->find(user); found != archive.quotas->end())
        for (const int limit : found->second)
            (void)Set_One_User_Quota_Config(user, limit);
    return 0;
}

struct ImportRules {
    bool overwrite;
    bool admin_filter;
    bool filter_before_hidden; ///< the administrators filter comes before the hidden-user check
};

struct Imported {
    int count = 0;
    int skipped = 0;
    std::vector<std::string> names;
};

bool is_hidden_newcomer(const char *user, const Archive &archive) {
    if (get_uid_by_name(user) != static_cast<uid_t>(-1))
        return false;
    const auto archived = archive.uids.find(to_lower(user));
    return archived != archive.uids.end() && Is_Hidden_User_By_Uid(archived->second);
}

/// Imports the archive's users by the rules; the result of Import_Backup_Users.
int import_users(const ImportRules &rules, Imported &imported) {
    NAS_USER_NAME *local_list = nullptr;
    const int local = std::max(0, Get_Local_User_List_V2(&local_list));
    free(local_list);
    const Archive archive = read_archive();
    const auto &lines = archive.shadow_lines;
    if (!lines)
        return -1;
    int quota_default = 0;
    const bool quota = Is_User_Quota_Enabled(&quota_default) != 0;
    for (const std::string &line : *lines) {
        const std::string user{line.substr(0, line.find(':'))};
        if (user.empty())
            continue;
        if (imported.count + local > MAX_IMPORTED_USERS)
            return -ESRCH;
        // A name that a program would take for an option is never handed to one.
        if (looks_like_option(user)) {
            ++imported.skipped;
            continue;
        }
        if (!rules.filter_before_hidden && is_hidden_newcomer(user.c_str(), archive))
            continue;
        if (rules.admin_filter && is_administrator(user.c_str(), archive)) {
            ++imported.skipped;
            continue;
        }
        if (rules.filter_before_hidden && is_hidden_newcomer(user.c_str(), archive))
            continue;
        const int created = Create_NAS_User(user.c_str(), "");
        const bool exists = is_one_of(created, user_exists);
        if ((exists && !rules.overwrite) || (!exists && created < 0)) {
            ++imported.skipped;
            continue;
        }
        (void)update_shadow(user.c_str(), archive);
        (void)update_smb(user.c_str(), archive);
        (void)_update_user_fullname_email_telnet(user.c_str());
        if (quota)
            (void)update_quota(user.c_str(), archive);
        if (!Is_Hidden_User_By_Name(user.c_str())) {
            ++imported.count;
            imported.names.push_back(user);
        }
    }
    if (quota)
        (void)Start_User_Quota(0);
    return imported.count;
}

int import_with_report(const ImportRules &rules, int *skipped, IMPORTED_USER_NAME **names) {
    if (!skipped || !names)
        return -1;
    *names = nullptr;
    Imported imported;
    const int result = import_users(rules, imported);
    *skipped = imported.skipped;
    if (imported.names.empty())
        return result;
    auto *array = allocate<IMPORTED_USER_NAME>(imported.names.size());
    if (!array)
        return -1;
    for (size_t i = 0; i < imported.names.size(); ++i)
        copy_text(array[i], imported.names[i]);
    *names = array;
    return result;
}

std::string archive_name() {
    std::array<char, max_server_name + 1> server{};
    (void)Get_Server_Name(server.data(), server.size());
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return fmt::format("{}_{}{:02}{:02}.bin", server.data(), local.tm_year + 1900, local.tm_mon + 1,
                       local.tm_mday);
}

/// Removes the copies of the account files, which hold password hashes.
void empty_packing_folder() {
    if (const auto names = list_folder(packing_folder))
        for (const auto &name : *names)
            (void)remove_tree(fmt::format("{}/{}", packing_folder, name));
}

int pack_users(const std::string &name) {
    const std::string archive = fmt::format("/tmp/{}", name);
    const std::string link = fmt::format("{}/{}", download_folder, name);
    if (!is_folder(download_folder))
        (void)make_folders(download_folder, 0755);
    (void)remove_file(link);
    if (!is_folder(packing_folder) && mkdir(packing_folder, 0755) != 0)
        return -1;
    empty_packing_folder();
    // Whatever stands at the archive's name in /tmp, a link planted there included, is not written through.
    (void)remove_file(archive);
    int quota_default = 0;
    if (Is_User_Quota_Enabled(&quota_default))
        (void)create_quota_list();
    for (const std::string_view file : account_files)
        if (!copy_file(fmt::format("/etc/config/{}", file), fmt::format("{}/{}", packing_folder, file)))
            return -1;
    const auto entries = list_folder(packing_folder);
    if (!entries)
        return -1;
    std::vector<std::string> members;
    for (const auto &entry : *entries)
        members.push_back(fmt::format("backupusers/{}", entry));
    if (!backup::pack_and_link(archive, link, "/", members) || !backup::encipher(archive)) {
        (void)remove_file(link);
        (void)remove_file(archive);
        return -1;
    }
    return 0;
}

} // namespace

extern "C" {

int Backup_Users(char *name) {
    if (!name)
        return -1;
    const std::string file = archive_name();
    if (contains(file, "/"))
        return -1;
    std::copy(file.begin(), file.end(), name);
    name[file.size()] = '\0';
    const int result = pack_users(file);
    empty_packing_folder();
    return result;
}

int create_quota_list() {
    int *volumes = nullptr;
    const int count = Get_All_Volumes_Info_Ex(&volumes);
    const Malloced<int> owned{volumes};
    for (int i = 0; i < count; ++i) {
        if (const int status = Get_Volume_Status(volumes[i]); status != 0 && status != 6 && status != -7)
            continue;
        std::array<char, 128> mount_path{};
        std::array<char, 257> format{};
        if (Volume_Get_Mount_Path(volumes[i], mount_path.data(), mount_path.size()) != 0)
            continue;
        (void)get_quota_format(format.data(), format.size());
        const Fd list{open(quota_list, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600)};
        (void)Command{"/sbin/repquota",
                      "-F",
                      format.data(),
                      "-uv",
                      mount_path.data(),
                      "-Q",
                      Get_Free_Disk_Size(mount_path.data())}
            .output_to(list ? list.get() : -1)
            .run();
        return 0;
    }
    return -1;
}

int Restore_Backup_Users(const char *path) {
    // An earlier upload's files, such as a quota list that this archive lacks, are not imported with it.
    (void)remove_tree(unpacked_folder);
    return do_decode_profile(path);
}

int Import_Backup_Users(int overwrite) {
    Imported imported;
    return import_users({.overwrite = overwrite == 1, .admin_filter = false, .filter_before_hidden = false},
                        imported);
}

int FTP_Import_Backup_Users(int overwrite, int *skipped, IMPORTED_USER_NAME **names, int admin_filter) {
    return import_with_report(
        {.overwrite = overwrite == 1, .admin_filter = admin_filter == 1, .filter_before_hidden = false},
        skipped, names);
}

int Import_Backup_Users_V2(const int *overwrite, int *skipped, IMPORTED_USER_NAME **names, int admin_filter) {
    if (!overwrite)
        return -1;
    return import_with_report(
        {.overwrite = *overwrite != 0, .admin_filter = admin_filter == 1, .filter_before_hidden = true},
        skipped, names);
}

int _update_shadow_passwd(const char *user) {
    if (!user || looks_like_option(user))
        return 1;
    return update_shadow(user, read_archive());
}

int _update_smb_passwd(const char *user) {
    if (!user || looks_like_option(user))
        return 1;
    return update_smb(user, read_archive());
}

int _update_user_quota(const char *user) { return user ? update_quota(user, read_archive()) : -1; }

int _update_user_fullname_email_telnet(const char *user) {
    if (!user)
        return -1;
    USER_GROUP_DB_INFO archived{};
    if (const int found = Address_Book_Query_By_Name(unpacked_book, user, &archived); found != 0)
        return found;
    USER_GROUP_DB_INFO current{};
    const int found = User_Group_DB_Query_By_Name(user, &current);
    if (found == USER_GROUP_DB_NOT_FOUND) {
        copy_text(archived.name, user);
        return User_Group_DB_Add_Info(&archived);
    }
    if (found != 0)
        return found;
    std::copy(std::begin(archived.full_name), std::end(archived.full_name), current.full_name);
    std::copy(std::begin(archived.email), std::end(archived.email), current.email);
    std::copy(std::begin(archived.telephone), std::end(archived.telephone), current.telephone);
    std::copy(std::begin(archived.description), std::end(archived.description), current.description);
    return User_Group_DB_Update_Info(&current);
}

} // extern "C"

namespace {

int update_group_users(const char *members, const char *group, bool admin_filter, const Archive &archive) {
    std::string_view list = members;
    if (list.ends_with('\n'))
        list.remove_suffix(1);
    for (const std::string_view member : split(list, ',')) {
        const std::string name{member};
        if (name.empty() || (admin_filter && is_administrator(name.c_str(), archive)))
            continue;
        (void)Add_NAS_User_To_Group(name.c_str(), group);
    }
    return 0;
}

} // namespace

extern "C" {

int _update_group_users(const char *members, const char *group, int admin_filter) {
    if (!members || !group)
        return -1;
    return update_group_users(members, group, admin_filter != 0, read_archive());
}

int Import_Backup_Groups(int mode) {
    NAS_GROUP_NAME *local_list = nullptr;
    const int local = std::max(0, Get_Local_Group_List_V2(&local_list));
    free(local_list);
    const auto lines = lines_of(unpacked_group, max_group_line);
    if (!lines)
        return -ENOENT;
    const Archive archive = read_archive();
    int count = 0;
    for (const std::string &line : *lines) {
        const auto fields = split(line, ':');
        const std::string group{fields.empty() ? std::string_view{} : fields[0]};
        if (group.empty())
            continue;
        if (count + local > MAX_IMPORTED_GROUPS)
            return -EINTR;
        const int created = Create_NAS_Group(group.c_str());
        const bool exists = is_one_of(created, group_exists);
        if ((exists && mode != 1 && mode != 2) || (!exists && created < 0))
            continue;
        (void)update_group_users(field({fields.begin(), fields.end()}, 3).c_str(), group.c_str(), mode == 2,
                                 archive);
        if (!Is_Hidden_Group_By_Name(group.c_str()))
            ++count;
    }
    return count;
}

int command_line_string_transfer(const char *text, char *buffer, int size) {
    if (!text || !buffer || size < 1)
        return -1;
    size_t used = 0;
    const size_t room = static_cast<size_t>(size) - 1;
    for (const char c : std::string_view{text}) {
        const size_t needed = c == '/' || c == '$' ? 2 : 1;
        if (used + needed > room)
            break;
        if (needed == 2)
            buffer[used++] = '\\';
        buffer[used++] = c;
    }
    buffer[used] = '\0';
    return 0;
}

} // extern "C"
