#pragma once

/* The shared folders: the sections of the SMB configuration other than "global", in file order. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

#define OSTRA_SMB_CONFIG "/etc/smb.conf"

/** One account of a share's list; a group's name begins with "@". */
typedef struct SMB_USER_INFO {
    char name[264];
    struct SMB_USER_INFO *next;
} SMB_USER_INFO;

typedef struct SMB_SHARE_INFO {
    char name[65];
    char path[257];
    SMB_USER_INFO *invalid_users;
    SMB_USER_INFO *read_users;
    SMB_USER_INFO *write_users;
    SMB_USER_INFO *valid_users;
    int admin_only; /**< 1 when only the administrator may see and change the content */
    struct SMB_SHARE_INFO *next;
    char no_splice[8]; /**< "yes" turns splice off for AFP */
} SMB_SHARE_INFO;

/** The first node of the chain of shares, or NULL when there is none. */
SMB_SHARE_INFO *SMB_Get_Share_Info(void);
/** Releases a chain that `SMB_Get_Share_Info` gave, from its first node: the nodes of an account list are
 *  one block, so they cannot be freed one by one. */
void SMB_Free_Share_Info(SMB_SHARE_INFO *first);

typedef struct NAS_SHARE_NAME {
    char name[72];
} NAS_SHARE_NAME;

/** Returns the number of shares (-1 on failure) and an array for Release_List, NULL when it is empty. */
int Get_NAS_Share_List_Ex(NAS_SHARE_NAME **list);
/** The same; pass 0 for the other arguments. */
int Get_NAS_Share_List_Ex_V2(NAS_SHARE_NAME **list, int reserved1, int reserved2);
/** The same with the number in `count`; returns 0 or -1. */
int Get_NAS_Share_List_V2(NAS_SHARE_NAME **list, int reserved1, int reserved2, int reserved3, int *count);
/** Frees an array of shares, users or groups. */
void Release_List(void *list);

/** What a new share is made from; start from zeroes. */
typedef struct NAS_SHARE_INFO {
    char name[65];
    char comment[129];
    char path[258];
    int read_count;
    SMB_USER_INFO *read_users;
    int write_count;
    SMB_USER_INFO *write_users;
    int hidden;
    int oplocks;
    int admin_only;
    char reserved[724];
} NAS_SHARE_INFO;

#define NAS_SHARE_EXISTS (-8)

/** Makes the folder and the share. Returns 0, NAS_SHARE_EXISTS or a negative errno value. */
int Create_NAS_Share(const NAS_SHARE_INFO *share);
/** Ends the sharing; the folder and its content stay. Returns 0 or a negative errno value. */
int Remove_NAS_Share(const char *name);
/**
 * Puts an account into one list of a share, 'I' invalid, 'R' read-only or 'W' read-write, and takes it out
 * of the other two. Returns 0 or a negative errno value.
 */
int Add_NAS_User_For_Share(const char *share, int access, const char *account);

/** Drop from every share the accounts of all domains, or of all but the unit's own; 0 or -errno. */
int Remove_Domain_User_Share_Privilege(void);
int Remove_Trusted_Domain_User_Share_Privilege(void);

OSTRA_END_DECLS
