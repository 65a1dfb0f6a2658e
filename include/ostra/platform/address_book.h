#pragma once

/* The accounts' address book: a user's full name, e-mail address, telephone and description. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

enum { USER_GROUP_DB_NOT_FOUND = -24 };

typedef struct USER_GROUP_DB_INFO {
    char name[33];
    char full_name[129];
    char email[129];
    char telephone[33];
    char description[129];
} USER_GROUP_DB_INFO;

/** Fills `info` with the entry of `name` in an address book file; 0, -24 when it has none, -1. */
int Address_Book_Query_By_Name(const char *path, const char *name, USER_GROUP_DB_INFO *info);
/** The same in the unit's own address book, /etc/config/user_group.db. */
int User_Group_DB_Query_By_Name(const char *name, USER_GROUP_DB_INFO *info);
/** Replaces the entry of `info->name`: 0, -24 when there is none, -1 for a text that cannot be stored. */
int User_Group_DB_Update_Info(const USER_GROUP_DB_INFO *info);
/** Adds an entry: 0, or -1 when it exists or a text cannot be stored. */
int User_Group_DB_Add_Info(const USER_GROUP_DB_INFO *info);
/** Copies a user's e-mail address from the unit's address book into `buffer`; 0, or -1 when the user has
    none or it does not fit. */
int Get_System_User_Email(const char *user, char *buffer, int size);

OSTRA_END_DECLS
