#pragma once

/*
 * The NFS export settings of each share, kept in /etc/config/nfssetting under the share's path. Per-host
 * values are comma-joined lists whose n-th item belongs to the n-th host of "AllowIP".
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

#define OSTRA_NFS_SETTINGS "/etc/config/nfssetting"

/** The size of the buffers that the getters below fill. */
enum { NFS_VALUE_SIZE = 1024 };

/**
 * Each copies the share's stored value, or the default, into `out`, which holds NFS_VALUE_SIZE bytes, and
 * returns `out`; NULL for a NULL argument. The permission's default is "rw" for the share "Public" alone.
 */
char *Get_All_Exports_IP_By_Share(const char *name, char *out);
char *Get_All_Auth_Sys_By_Share(const char *name, char *out);
char *Get_All_Auth_Krb5_By_Share(const char *name, char *out);
char *Get_All_Auth_Krb5i_By_Share(const char *name, char *out);
char *Get_All_Auth_Krb5p_By_Share(const char *name, char *out);
char *Get_All_Permission_By_Share(const char *name, char *out);
char *Get_All_Sync_By_Share(const char *name, char *out);
char *Get_All_Wdelay_By_Share(const char *name, char *out);
char *Get_All_Secure_By_Share(const char *name, char *out);
char *Get_All_Squash_Option_By_Share(const char *name, char *out);
char *Get_All_AnonUID_By_Share(const char *name, char *out);
char *Get_All_AnonGID_By_Share(const char *name, char *out);

/**
 * Each stores one per-host list and marks the share as changed for the exports generator; 0, or -EIO when
 * the value was not written (or would not stay on its line).
 */
int Set_All_Exports_IP_By_Share(const char *name, const char *value);
int Set_All_Permission_By_Share(const char *name, const char *value);
int Set_All_Squash_Option_By_Share(const char *name, const char *value);
int Set_All_AnonUID_By_Share(const char *name, const char *value);
int Set_All_AnonGID_By_Share(const char *name, const char *value);
/** Stores the four security-flavour lists in order and marks the share; 0, or -EIO at the first failure. */
int Set_All_Authentication_By_Share(const char *name, const char *sys, const char *krb5, const char *krb5i,
                                    const char *krb5p);
/** Stores the share's sync, write-delay and secure options ("1" or "0") and sends a notice; 0 or -EIO. */
int Set_All_NFS_option_By_Share(const char *name, const char *sync, const char *wdelay, const char *secure);

/** 0 when the share's access is "FALSE" in any case, else 1 (also for the legacy "no"). */
int Is_Access_Enabled_By_Share(const char *name);
/** Stores "TRUE" for a non-zero `enable`, else "FALSE", and sends a notice; 0 or -EIO. */
int Set_Access_Enabled_By_Share(const char *name, int enable);
/** 1 when the settings file has its version mark (the per-host form), else 0. */
int Is_New_NFS_Setting(void);
/**
 * Forgets the share's export settings (not for a share under /share/external), has the server re-export and
 * drops the share's version 4 bind mount. Returns 0 when the keys are gone, else -EIO.
 */
int Remove_Access_Exports_By_Share(const char *name);
/** Converts a settings file of the single-value form into the per-host form; returns the number of shares. */
int Transfer_NFS_Setting(void);
/** 1 when the share lives on a FUSE file system, else 0. */
int Is_FUSE(const char *name);

/* The single-value interface of older callers. Each change is written to the event log. */

/** Copies the share's "AllowIP" (default "*") into `out` (NFS_VALUE_SIZE bytes); its length, or -1. */
int Get_Exports_IP_By_Share(const char *name, char *out);
/** Stores the host list; returns the platform writer's result, non-zero on success. */
int Set_Exports_IP_By_Share(const char *name, const char *hosts);
/** 0 for "rw", 1 for "ro" and 2 for anything else. */
int Get_Access_By_Share(const char *name);
/** Stores "rw" for 0, "ro" for 1 and "no" otherwise; returns the writer's result, non-zero on success. */
int Set_Access_By_Share(const char *name, int code);
/** Fill the anonymous id (default 65534); return 0, or -1 for a NULL argument. */
int Get_AnonUID_By_Share(const char *name, int *uid);
int Get_AnonGID_By_Share(const char *name, int *gid);
/** Store the anonymous id; 0 or -EIO. */
int Set_AnonUID_By_Share(const char *name, int uid);
int Set_AnonGID_By_Share(const char *name, int gid);
/** Stores "all_squash" for 1, "no_all_squash" for 0, "root_squash" for 3, else "no_root_squash"; 0, -EIO. */
int Set_Squash_Option_By_Share(const char *name, int code);
/**
 * Fills 1 for "all_squash", 3 for "root_squash" and 2 for the rest. An obsolete "no_all_squash" is rewritten
 * on the spot as "root_squash" with both anonymous ids 65534, and gives 3. Returns 0, or -1 for NULL.
 */
int Get_Squash_Option_By_Share(const char *name, int *code);

OSTRA_END_DECLS
