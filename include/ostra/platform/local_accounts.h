#pragma once

/*
 * Making local accounts: users in /etc/passwd with their lines in /etc/config/shadow and
 * /etc/config/smbpasswd, groups in /etc/group. Accounts are made without a password.
 */

#include <ostra/decls.h>
#include <ostra/platform/accounts.h>
#include <sys/types.h>

OSTRA_BEGIN_DECLS

/** Makes a user without a password: 0; -8 when it exists; -EINVAL for a name that cannot be an account's,
 * or for a password that is not empty; -EIO when a file cannot be written. */
int Create_NAS_User(const char *name, const char *password);
/** Makes a group: 0; -16 when it exists; -EINVAL for a name that cannot be a group's; -EIO. */
int Create_NAS_Group(const char *name);
/** Lists a user among a group's members: 0, also when it was one; -1 when the user or group is missing. */
int Add_NAS_User_To_Group(const char *user, const char *group);
/** 1 when the user is a member of the group on this unit, else 0. */
int User_Belongs_To_Group(const char *user, const char *group);
/** 1 when a file in the group format lists the user among the group's members, else 0. */
int Is_User_Belongs_To_Group_File(const char *user, const char *group, const char *path);
/** The local users and groups, as Get_NAS_User_List_Ex and Get_NAS_Group_List_Ex give them. */
int Get_Local_User_List_V2(NAS_USER_NAME **list);
int Get_Local_Group_List_V2(NAS_GROUP_NAME **list);
/** 1 for an account that the unit keeps for itself and does not show, else 0. */
int Is_Hidden_User_By_Uid(uid_t uid);
int Is_Hidden_User_By_Name(const char *name);
int Is_Hidden_Group_By_Name(const char *name);

OSTRA_END_DECLS
