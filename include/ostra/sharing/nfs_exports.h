#pragma once

/* The exports table of the NFS server, printed for its init script. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** One allowed host of one share. */
typedef struct NFS_EXPORT_ROW {
    char host[256];
    char sec[25];
    char sys[4];
    char krb5[4];
    char krb5i[4];
    char krb5p[4];
    char permission[8];
    char squash[32];
    char anonuid[32];
    char anongid[32];
    char subtree[32];
} NFS_EXPORT_ROW;

/**
 * Prints the exports table on standard output, upgrading the settings file on the way and keeping the version
 * 4 bind mounts in step. Returns the number of shares.
 */
int Generate_Exports(void);
/**
 * Fills the `attribute` field ("AllowIP", "Auth_sys", ..., "Authentication" for the sec text) of consecutive
 * rows from the share's list, never more rows than the share has hosts. `index` is not used. Returns the
 * number of list items, 0 when the key is missing or an argument is NULL.
 */
int NFS_Get_Export_Data(int index, const char *attribute, const char *path, NFS_EXPORT_ROW *rows);
/** Prints the entries of the sub-folders of an MTP device share; `pass4` is 1 in the version 4 pass. */
void do_nfs_mtp_external(const char *name, const NFS_EXPORT_ROW *rows, int count, int kerberos, int pass4);
/** 1 when `path` begins with "/share/mtp_external/", else 0. */
int Is_mtp_external(const char *path);

OSTRA_END_DECLS
