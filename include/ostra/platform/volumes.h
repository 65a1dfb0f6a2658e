#pragma once

/* Volumes, the kinds of shares on them, and the home share. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 when volume `volume` is configured, else 0. */
int Volume_Is_Configure(int volume);
/** Copies where volume `volume` is mounted; 0, or -1 when it is not configured. */
int Volume_Get_Mount_Path(int volume, char *path, int size);
/** The volume that shares go to by default and its mount path; 0, or -1 when there is none. */
int Get_Default_Volume_Path(int *volume, char *path, int size);
/** Fills the two figures that the storage keeps of a share; 0, or -1 when it has none. */
int Get_Info_From_Config(const char *share, long long *first, long long *second);
/** Mount the volumes, or their snapshots, again with new options; 0, or -1. */
int Remount_All_Volume_Without_Stop(void);
int NAS_Snapshot_ReMount_All(int acl);

/** 1 when the share is a camera or phone (MTP), a cloud mount, a mount point, or an ISO image, else 0. */
int Is_MTP_Share(const char *share);
int Is_CM_Share(const char *share);
int is_mount_point_share(const char *share);
int is_iso_share(const char *path);

/** Non-zero when the cached search result of kind `kind` (4 the OU list, 5 the unit's own OU) is stale. */
int is_db_timeout(int kind, int flags);

/** Makes the share "homes" for the folder `path`; 0, or a negative value such as -6 or -7. */
int Create_Home_Share_by_Path(const char *path);
/** Gives a folder a tiering attribute (2 or 3); 0, or -1. */
int NAS_Set_Folder_Tiering_Attr(const char *folder, int attribute);

/** 1 when user quota is on, and the default quota in `quota`; else 0. */
int Is_User_Quota_Enabled(int *quota);

OSTRA_END_DECLS
