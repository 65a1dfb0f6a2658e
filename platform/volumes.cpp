/*
 * Answers questions about volumes, logical volumes and shares, and carries out or journals a few
 * changes to them. Most lookups read facts keyed by a number or a share name, and a volume counts
 * as configured when its mount path fact is not empty. Share paths come from the Samba
 * configuration instead and are matched to volumes by their mount paths. Home folders and free
 * space are the exceptions that work on the real file system.
 */
#include <ostra/platform/volumes.h>

#include "platform/facts.h"
#include "support/account.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/path.h"
#include "support/text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fmt/core.h>
#include <ostra/platform/accounts.h>
#include <ostra/platform/ini.h>
#include <ostra/platform/shares.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace ostra;
using namespace ostra::platform;

namespace {

constexpr char volumes[] = "Volumes";
constexpr char homes[] = "/share/homes";

std::string mount_path_of(int volume) { return fact(volumes, std::to_string(volume)); }

int share_kind(const char *kind, const char *name) { return name && flag_fact(kind, name); }

bool is_below(std::string_view path, std::string_view folder) {
    // An empty folder must be refused first, because every path starts with an empty text. The
    // next character decides the rest: "/share/A" holds "/share/A/x" but not "/share/AB".
    return !folder.empty() && path.starts_with(folder) &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string share_setting(const char *share, const char *key) {
    // The buffer bounds a setting to 1023 characters, and a missing one reads as empty.
    char value[1024] = "";
    GetPrivateProfileString(share, key, "", value, sizeof value, OSTRA_SMB_CONFIG);
    return value;
}

bool is_user_name(const char *user) { return is_plain_name(or_empty(user)) && !looks_like_option(user); }

} // namespace

int Volume_Is_Configure(int volume) { return !mount_path_of(volume).empty(); }

int Volume_Get_Mount_Path(int volume, char *path, int size) {
    const std::string mounted = mount_path_of(volume);
    // An unconfigured volume and a failed copy both give -1.
    return !mounted.empty() && copy_whole_text(path, size, mounted) ? 0 : -1;
}

int Volume_Get_Vol_ID_By_Mount_Path(const char *path, int *volume) {
    if (!path || !*path)
        return -1;
    // Volumes are numbered from 1. The path must equal the mount path exactly, so one with an
    // extra slash at the end or a folder below the mount is not found.
    for (int number = 1; number <= number_fact(volumes, "Count"); ++number)
        if (mount_path_of(number) == path) {
            store(volume, number);
            return 0;
        }
    return -1;
}

int Volume_Get_LV_ID(int volume) { return number_fact("Logical Volumes", std::to_string(volume), -1); }

int Volume_Enumerate(int *list, int max, int, int) {
    const int count = std::max(number_fact(volumes, "Count"), 0);
    // A null list only asks for the count. The result is not capped by max: with 5 volumes and a
    // max of 3, the list gets 1, 2 and 3 and the call returns 5. Numbers without a mount path are
    // listed as well, unlike in Get_All_Volumes_Info_Ex.
    for (int number = 1; list && number <= count && number <= max; ++number)
        list[number - 1] = number;
    return count;
}

int Volume_Get_Type(int volume, int *type) {
    if (mount_path_of(volume).empty())
        return -1;
    store(type, number_fact("Volume Types", std::to_string(volume)));
    return 0;
}

int Volume_Get_Base_Name(int volume, char *path, int size) {
    return Volume_Get_Mount_Path(volume, path, size);
}

int LV_Get_Name(int logical_volume, char *name, int size) {
    const std::string known = fact("Logical Volume Names", std::to_string(logical_volume));
    return !known.empty() && copy_whole_text(name, size, known) ? 0 : -1;
}

int NAS_LV_Get_Name(int logical_volume, char *name, int size) {
    return LV_Get_Name(logical_volume, name, size);
}

int NAS_LV_Get_ID(int logical_volume, int *first, int *second) {
    const std::string known = fact("Logical Volume Numbers", std::to_string(logical_volume));
    int numbers[2] = {};
    // Both numbers must parse before either output is written: "5,2" gives 5 and 2, while "5"
    // alone gives -1.
    if (!first || !second || std::sscanf(known.c_str(), "%d,%d", &numbers[0], &numbers[1]) != 2)
        return -1;
    *first = numbers[0];
    *second = numbers[1];
    return 0;
}

int LV_Get_Size(int logical_volume, unsigned long long *sectors) {
    const std::string known = fact("Logical Volume Sizes", std::to_string(logical_volume));
    if (known.empty())
        return -1;
    store(sectors, std::strtoull(known.c_str(), nullptr, 10));
    return 0;
}

int LV_Get_Type(int logical_volume, int *type) {
    // This call and LV_Get_Pool_Id return 0 even for an unknown logical volume, so the return
    // value does not show that it exists.
    store(type, number_fact("Logical Volume Types", std::to_string(logical_volume)));
    return 0;
}

int LV_Get_Pool_Id(int logical_volume, int *pool) {
    store(pool, number_fact("Logical Volume Pools", std::to_string(logical_volume)));
    return 0;
}

int Get_Default_Volume_Path(int *volume, char *path, int size) {
    const int chosen = number_fact(volumes, "Default", -1);
    // The volume number is stored only once its path was copied, so a failure leaves that output
    // alone.
    if (chosen < 0 || Volume_Get_Mount_Path(chosen, path, size) != 0)
        return -1;
    store(volume, chosen);
    return 0;
}

int Get_Info_From_Config(const char *share, long long *first, long long *second) {
    // The fact's text is tested first, because a number alone would not tell a share that is not
    // listed from one whose value is 0.
    if (!share || fact("Share Info", share).empty())
        return -1;
    store(first, number_fact("Share Info", share));
    // The second value has no source here and is 0 for each known share.
    store(second, 0);
    return 0;
}

int Remount_All_Volume_Without_Stop() { return journal(__func__); }
int NAS_Snapshot_ReMount_All(int acl) { return journal(__func__, {acl}); }

int Is_MTP_Share(const char *share) { return share_kind("MTP Shares", share); }
int Is_CM_Share(const char *share) { return share_kind("Cloud Shares", share); }
int is_mount_point_share(const char *share) { return share_kind("Mount Point Shares", share); }
int is_iso_share(const char *path) { return share_kind("ISO Shares", path); }

// The fallback is true, so a cache that no fact mentions counts as stale.
int is_db_timeout(int kind, int) { return flag_fact("Stale Caches", std::to_string(kind), true); }

int Create_Home_Share_by_Path(const char *path) {
    if (!path)
        return -1;
    journal(__func__, {path});
    return number_fact("Home Share", "Result");
}

int NAS_Set_Folder_Tiering_Attr(const char *folder, int attribute) {
    return folder ? journal(__func__, {folder, attribute}) : -1;
}

int is_gq_vol(int volume) { return flag_fact("GQ Volumes", std::to_string(volume)); }

const char *gq_get_path() {
    // Each thread has its own buffer: the pointer stays good until the thread ends, but the next
    // call on the same thread overwrites the text.
    thread_local char path[1024];
    copy_text(path, fact("GQ Volumes", "Path"));
    return path;
}

int Get_Configured_Vol_No_For_Share(const char *share) {
    if (!share)
        return -1;
    const std::string path = share_setting(share, "path");
    // The lowest volume whose mount path holds the share's path wins. Unconfigured numbers have an
    // empty mount path, which is_below refuses, so gaps in the numbering do no harm.
    for (int volume = 1; volume <= number_fact(volumes, "Count"); ++volume)
        if (is_below(path, mount_path_of(volume)))
            return volume;
    return -1;
}

int Is_Share_MSDFS_Root(const char *share) {
    return share && equals_ignoring_case(share_setting(share, "msdfs root"), "yes");
}

int Umount_NFS_MP(int reserved) { return journal(__func__, {reserved}); }

int NAS_Create_User_Home_By_Name(const char *user) {
    // The name becomes part of a path below, so it must pass as a plain name before the account is
    // looked up.
    const auto account = is_user_name(user) ? find_user(user) : std::nullopt;
    if (!account)
        return -1;
    const std::string home = fmt::format("{}/{}", homes, user);
    // An existing entry is accepted here, so the call can be repeated for a user who already has a
    // home; the checks that follow decide whether that entry will do.
    if (!make_folders(homes, 0777) || (mkdir(home.c_str(), 0700) != 0 && errno != EEXIST))
        return -1;
    // chown follows symbolic links, so a link in the home's place is refused; otherwise the folder
    // it points to would change owner.
    if (!is_folder(home) || is_link(home))
        return -1;
    return chown(home.c_str(), account->id, account->group) == 0 ? 0 : -1;
}

// The passwords themselves never reach the journal.
int Change_System_User_Password(const char *user, const char *password) {
    // The password only has to be present. An odd name or an unknown system user gives -1 without
    // a journal entry.
    return is_user_name(user) && password && Is_System_User(user) ? journal(__func__, {user}) : -1;
}

int Create_Samba_User(const char *user, const char *password) {
    return is_user_name(user) && password && Is_System_User(user) ? journal(__func__, {user}) : -1;
}

int Get_All_Volumes_Info_Ex(int **list) {
    // The caller's pointer is cleared before any lookup, so it does not keep an old value if the
    // call fails later.
    store(list, nullptr);
    std::vector<int> numbers;
    const int count = number_fact(volumes, "Count");
    // The loop stops at volume 4095 whatever the count says, and skips numbers without a mount
    // path.
    for (int volume = 1; volume <= count && volume < 4096; ++volume)
        if (!mount_path_of(volume).empty())
            numbers.push_back(volume);
    return hand_over(numbers, list);
}

int Get_Volume_Status(int volume) { return number_fact("Volume Status", std::to_string(volume), 0); }

unsigned long long Get_Free_Disk_Size(const char *path) {
    struct statvfs info {};
    if (!path || statvfs(path, &info) != 0)
        return 0;
    // f_bavail counts blocks open to unprivileged users, in units of f_frsize. The cast comes
    // before the product so that it is computed in 64 bits; a result of 0 means either a full disk
    // or a failed query.
    return static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
}

int Volume_Get_Conf(int volume, VOLUME_CONF *conf) {
    if (!conf || mount_path_of(volume).empty())
        return -1;
    *conf = {};
    // A configured volume without a file system fact reports 9; the other fields stay zeroed.
    conf->file_system = number_fact("Volume File Systems", std::to_string(volume), 9);
    return 0;
}
