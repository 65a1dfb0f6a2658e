#pragma once

/* Volumes and the file services' view of them. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Copies the mount path of a volume into `out`; 0, or -1 when there is no such volume. */
int Volume_Get_Mount_Path(int volume, char *out, int size);
/** 1 when the volume is of the kind whose folders live at gq_get_path(), else 0. */
int is_gq_vol(int volume);
/** The folder of such volumes; "" when the unit has none. */
const char *gq_get_path(void);
/** The number of the volume that holds the share's folder, or -1. */
int Get_Configured_Vol_No_For_Share(const char *share);
/** 1 when the folder is the mount point of a shared disc image, else 0. */
int is_iso_share(const char *path);
/** 1 when the share is the root of a distributed file system, else 0. */
int Is_Share_MSDFS_Root(const char *share);
/** Clears the NFS mount points; 0, or -1. */
int Umount_NFS_MP(int reserved);

/** Makes the user's home folder under /share/homes; 0, or -1. */
int NAS_Create_User_Home_By_Name(const char *user);
/** Set an account's password for the system, or make or update its SMB account; 0, or -1. */
int Change_System_User_Password(const char *user, const char *password);
int Create_Samba_User(const char *user, const char *password);

/**
 * Puts the 32 hexadecimal digits of a digest of `text` into `out`, which holds at least 33 bytes; `kind`
 * selects the digest (100: the folder identity of exports). Returns 0, or -1.
 */
int NAS_Hash_Hex_Ex(const char *text, char *out, int size, int kind);

OSTRA_END_DECLS
