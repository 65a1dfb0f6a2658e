#pragma once

/* The unit's users and groups: those of /etc/passwd and /etc/group. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

typedef struct NAS_USER_NAME {
    char name[33];
} NAS_USER_NAME;

typedef struct NAS_GROUP_NAME {
    char name[257];
} NAS_GROUP_NAME;

/** Return the number of accounts (-1 on failure) and an array for Release_List, NULL when it is empty. */
int Get_NAS_User_List_Ex(NAS_USER_NAME **list);
int Get_NAS_Group_List_Ex(NAS_GROUP_NAME **list);

/**
 * The members of a group: those that /etc/group lists, then the users whose own group it is. Returns their
 * number (-1 when the group or the files cannot be read) and an array for the caller to free, NULL when
 * it is empty.
 */
int Get_NAS_User_List_Of_Group_Ex(const char *group, NAS_USER_NAME **list);

typedef struct NAS_USER_NAME_EX {
    char name[128];
} NAS_USER_NAME_EX;

/**
 * The members of a group of any source, the directory's too, as the name service lists them, and the local
 * users whose own group it is: returns their number and stores it through `count`, with an array for the
 * caller to free (NULL when it is empty); -1 when the group is unknown. `flags` is not used.
 */
int Get_NAS_User_List_Of_Group_Ex2(const char *group, NAS_USER_NAME_EX **list, int *count, int flags);

/** 1 for an account of the unit itself, else 0. */
int IsLocalUser(const char *name);
int IsLocalGroup(const char *name);
/** 1 when the system knows the user, from whatever source, else 0. */
int Is_System_User(const char *name);

/** Gives an account a new SMB password; 0, or a negative errno value. */
int Change_Samba_User_Passwd(const char *user, const char *password);
/** Ends two-step verification for an account; 0, or -1. */
int Stop_2SV_Service(const char *user);
/** The folder of an account's own settings, cut to `size`; 0, or -1 when the account has none. */
int Get_User_Config_Root_Path(const char *user, char *path, int size);
/** Deletes an account's login tokens; 0, or -1. */
int Remove_Ztoken_DB_by_User(const char *user);
/** Returns the SMB accounts to those of the factory account files; 0, or -1. */
int SMB_Reset_User_Group(void);

/** 1 unless the account has been switched off (the fact "Disabled Accounts" of its name), else 0. */
int Is_User_Enable(const char *name);
/** 1 when the account has expired (the fact "Expired Accounts" of its name), else 0. */
int Is_User_Account_Expiry(const char *name);

OSTRA_END_DECLS
