#pragma once

/* The directory's accounts, which the name service lists after the local ones, and the id maps of
   Domino-type directories. */

#include <ostra/decls.h>
#include <ostra/platform/user_list_cache.h>

OSTRA_BEGIN_DECLS

/** The number of entries in /etc/passwd or /etc/group, or -1 when the file cannot be opened. */
int get_local_user(void);
int get_local_group(void);

/**
 * A page of the directory's users, as `query` asks (see USER_LIST_QUERY), from the shared user-list cache
 * while caching is on. Returns the number of rows and stores an array of them for the caller to free; 0,
 * storing nothing, when start > end; -1 when start or end is negative, an argument is NULL or the cache's
 * answer is unusable; -9 when memory runs out. Users whose names are longer than 32 characters count in
 * the positions and the total but are never listed.
 */
int Get_LDAP_User_Datas(USER_LIST_QUERY *query, LDAP_USER_DATA **rows);
/**
 * The names of a page of directory users (start < k <= end; 0 and 0 for all) whose names hold `search`
 * (NULL or empty for all): returns their number and stores an array of 33-byte names for the caller to
 * free (NULL for none), and the total through `total` when it is not NULL. Results as Get_LDAP_User_Datas.
 * The refreshing form drops the cache first.
 */
int Get_LDAP_User_List_V2(char **names, int start, int end, const char *search, int *total);
int Get_LDAP_User_List_Refresh_V2(char **names, int start, int end, const char *search, int *total);
/** The same for the directory's groups, which are never cached, in 257-byte names. */
int Get_LDAP_Group_List_V2(char **names, int start, int end, const char *search, int *total);

/** 1 when `name` is a directory user (or group), in any letter case, and then gives the buffer the
    directory's spelling; else 0, for local accounts too. */
int Get_Exact_LDAP_User_Name(char *name);
int Get_Exact_LDAP_Group_Name(char *name);
/** The uid of a directory user, or -1. */
int Get_LDAP_User_UID(const char *name);
/** 1 when the name begins with "LDAP+", in capitals, else 0. */
int Is_LDAP_User(const char *name);
int Is_LDAP_Group(const char *name);

/*
 * The id maps: ids of at most -2 or at least 1000000 only.
 */

/** The name mapped to `id`, in a buffer of the library that the calling thread's next call overwrites;
    NULL when the id is refused or not mapped or the map cannot be read. */
const char *LDAP_DB_Get_User_Name(int id);
const char *LDAP_DB_Get_Group_Name(int id);
/** Maps `id` to `name`: returns the id when it is mapped to that name now; -1 when the id is refused, the
    map cannot be written, or the id was mapped to another name (which the entry then takes). */
int LDAP_DB_Add_User(int id, const char *name);
int LDAP_DB_Add_Group(int id, const char *name);
/** Renames the id's entry; returns -1 whatever became of it, as the name-service module expects. */
int LDAP_DB_Update_User(int id, const char *name);
int LDAP_DB_Update_Group(int id, const char *name);
/** 1 when either map exists, else 0. */
int LDAP_Is_Domino_DB_Exist(void);
/** Removes both maps; returns 0 when the group map was removed, else -1. */
int LDAP_Unlink_Domino_DB(void);
/** Walks every user and group of the name service, whose module fills the maps meanwhile; returns 0. */
int LDAP_Init_Domino_DB(void);
/** Removes the maps and has them filled anew; returns 0. */
int LDAP_Reset_Domino_DB(void);

OSTRA_END_DECLS
