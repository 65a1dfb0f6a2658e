#pragma once

/* Volumes, the kinds of shares on them, the home shares and the accounts' system passwords. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 when volume `volume` is configured, else 0. */
int Volume_Is_Configure(int volume);
/** Copies where volume `volume` is mounted; 0, or -1 when it is not configured or does not fit. */
int Volume_Get_Mount_Path(int volume, char *path, int size);
/** Stores the number of the volume mounted at `path`; 0, or -1 when no volume is mounted there. */
int Volume_Get_Vol_ID_By_Mount_Path(const char *path, int *volume);
/** The number of the logical volume that holds volume `volume`, or -1 when it has none. */
int Volume_Get_LV_ID(int volume);
/** Stores the numbers of the volumes, at most `max`; returns how many there are. `flags` and `reserved` are
 *  passed as 0. */
int Volume_Enumerate(int *volumes, int max, int flags, int reserved);
/** Store the volume's type (3: on a logical volume) and copy its path; 0, or -1 for an unknown volume. */
int Volume_Get_Type(int volume, int *type);
int Volume_Get_Base_Name(int volume, char *path, int size);
/** Copy a logical volume's name, store its size in 512-byte sectors, its type (3: thin) and its storage
 *  pool; 0, or -1 for an unknown logical volume. */
int LV_Get_Name(int logical_volume, char *name, int size);
int LV_Get_Size(int logical_volume, unsigned long long *sectors);
int LV_Get_Type(int logical_volume, int *type);
int LV_Get_Pool_Id(int logical_volume, int *pool);
/** The storage library's own name of a logical volume, and its two identifying numbers; 0, or -1 for an
 *  unknown logical volume. */
int NAS_LV_Get_Name(int logical_volume, char *name, int size);
int NAS_LV_Get_ID(int logical_volume, int *first, int *second);
/** The volume that shares go to by default and its mount path; 0, or -1 when there is none. */
int Get_Default_Volume_Path(int *volume, char *path, int size);
/** The number of the volume that holds the share's folder, or -1. */
int Get_Configured_Vol_No_For_Share(const char *share);
/** 1 when the volume is of the kind whose folders live at gq_get_path(), else 0. */
int is_gq_vol(int volume);
/** The folder of such volumes; "" when the unit has none. */
const char *gq_get_path(void);
/** Fills the two figures that the storage keeps of a share; 0, or -1 when it has none. */
int Get_Info_From_Config(const char *share, long long *first, long long *second);
/** Mount the volumes, or their snapshots, again with new options; 0, or -1. */
int Remount_All_Volume_Without_Stop(void);
int NAS_Snapshot_ReMount_All(int acl);
/** Clears the NFS mount points; 0, or -1. */
int Umount_NFS_MP(int reserved);

/** 1 when the share is a camera or phone (MTP), a cloud mount or a mount point, else 0. */
int Is_MTP_Share(const char *share);
int Is_CM_Share(const char *share);
int is_mount_point_share(const char *share);
/** 1 when the folder is the mount point of a shared disc image, else 0. */
int is_iso_share(const char *path);
/** 1 when the share is the root of a distributed file system, else 0. */
int Is_Share_MSDFS_Root(const char *share);

/** Non-zero when the cached search result of kind `kind` (4 the OU list, 5 the unit's own OU) is stale. */
int is_db_timeout(int kind, int flags);

/** Makes the share "homes" for the folder `path`; 0, or a negative value such as -6 or -7. */
int Create_Home_Share_by_Path(const char *path);
/** Makes the user's home folder under /share/homes; 0, or -1. */
int NAS_Create_User_Home_By_Name(const char *user);
/** Gives a folder a tiering attribute (2 or 3); 0, or -1. */
int NAS_Set_Folder_Tiering_Attr(const char *folder, int attribute);

/** Set an account's password for the system, or make or update its SMB account; 0, or -1. */
int Change_System_User_Password(const char *user, const char *password);
int Create_Samba_User(const char *user, const char *password);

/** A volume's configuration; this library reads only its file-system code. */
typedef struct VOLUME_CONF {
    char reserved1[168];
    int file_system; /**< the file-system code; 7 and 8 keep owners */
    char reserved2[84];
} VOLUME_CONF;

/** Fills a volume's configuration; 0, or -1 for an unknown volume. */
int Volume_Get_Conf(int volume, VOLUME_CONF *conf);
/** The numbers of the volumes in an array for the caller to free; their count, or -1. */
int Get_All_Volumes_Info_Ex(int **volumes);
/** The volume's state code: 0 ready, 6 and -7 usable too, others not. */
int Get_Volume_Status(int volume);
/** The bytes free for ordinary users on the file system of `path`, 0 when it cannot be asked. */
unsigned long long Get_Free_Disk_Size(const char *path);

OSTRA_END_DECLS
