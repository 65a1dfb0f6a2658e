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

/** 1 for an account of the unit itself, else 0. */
int IsLocalUser(const char *name);
int IsLocalGroup(const char *name);
/** 1 when the system knows the user, from whatever source, else 0. */
int Is_System_User(const char *name);

OSTRA_END_DECLS
