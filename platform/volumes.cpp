#include <ostra/platform/volumes.h>

#include "platform/facts.h"
#include "support/c_api.h"

#include <string>

using namespace ostra;
using namespace ostra::platform;

namespace {

constexpr char volumes[] = "Volumes";

std::string mount_path(int volume) { return fact(volumes, std::to_string(volume)); }

int share_kind(const char *kind, const char *name) { return name && flag_fact(kind, name); }

} // namespace

int Volume_Is_Configure(int volume) { return !mount_path(volume).empty(); }

int Volume_Get_Mount_Path(int volume, char *path, int size) {
    const std::string mounted = mount_path(volume);
    return !mounted.empty() && copy_whole_text(path, size, mounted) ? 0 : -1;
}

int Get_Default_Volume_Path(int *volume, char *path, int size) {
    const int chosen = number_fact(volumes, "Default", -1);
    if (chosen < 0 || Volume_Get_Mount_Path(chosen, path, size) != 0)
        return -1;
    store(volume, chosen);
    return 0;
}

int Get_Info_From_Config(const char *share, long long *first, long long *second) {
    if (!share || fact("Share Info", share).empty())
        return -1;
    store(first, number_fact("Share Info", share));
    store(second, 0);
    return 0;
}

int Remount_All_Volume_Without_Stop() { return journal(__func__); }
int NAS_Snapshot_ReMount_All(int acl) { return journal(__func__, {acl}); }

int Is_MTP_Share(const char *share) { return share_kind("MTP Shares", share); }
int Is_CM_Share(const char *share) { return share_kind("Cloud Shares", share); }
int is_mount_point_share(const char *share) { return share_kind("Mount Point Shares", share); }
int is_iso_share(const char *path) { return share_kind("ISO Shares", path); }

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

int Is_User_Quota_Enabled(int *quota) {
    store(quota, number_fact("Quota", "Default"));
    return flag_fact("Quota", "Enable");
}
