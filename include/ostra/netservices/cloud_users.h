#pragma once

/*
 * What the unit publishes through the cloud relay service, and to whom: the publishable services with
 * their switches, the older list of private users, the cloud users of "/etc/config/zddns_users.conf" and
 * the request that tells the service who may reach the private services. Result codes are those of
 * <ostra/netservices/cloud_ddns.h>.
 */

#include <ostra/decls.h>

#include <stdint.h>

OSTRA_BEGIN_DECLS

/** One publishable service. */
typedef struct {
    int32_t Reserved; /**< 0; not read or written */
    int32_t Publish;  /**< 1 published, 0 not, -1 cannot be published on this unit */
    char Name[64];
    char Port[32];     /**< the default port */
    char Path[256];    /**< the URL path */
    char Scheme[8];    /**< "http", "https" or empty */
    int32_t Private;   /**< 1 published for the private users only */
    int32_t Available; /**< 1 when the unit offers the service */
} PUBLISH_SERVICE;

#define PUBLISH_SERVICE_ROWS 21

/** The publishable services, the last row empty; read at each use, so a caller may change it. */
extern PUBLISH_SERVICE def_service_list[PUBLISH_SERVICE_ROWS];

/** The older list of private users, at most 9. */
typedef struct {
    int32_t Count;
    char Name[9][33];
} PRIVATE_USER_LIST;

/** A cloud user. */
typedef struct {
    char Name[33];
    int32_t Web; /**< 1: may use the shared web services (a private user) */
    int32_t Vpn; /**< 1: may use the VPN */
} ZAVODDNS_USER;

/** A copy of def_service_list, for the caller to free, with the older multimedia rows (10 and 12) not
    available; NULL when memory runs out. */
PUBLISH_SERVICE *Create_Default_Service_List(void);
/** Fills the switches of rows 0 to 19 from the file of record; the rows that cannot be published on this
    unit get -1, and are stored so in both files. The result means nothing. */
int Get_Pusblish_Service_List(PUBLISH_SERVICE *list);
/** Fills the switches of rows 0 to 19 from the RAM copy, 0 where missing. 0, or -1 for a NULL list. */
int Get_Pusblish_Service_List_From_Ram(PUBLISH_SERVICE *list);
/** Stores the switches of rows 0 to 19 in both files, or in the RAM copy only: 0, or -1 when a file
    cannot be written or `list` is NULL. */
int Set_Pusblish_Service_List(const PUBLISH_SERVICE *list);
int Set_Pusblish_Service_List_To_Ram(const PUBLISH_SERVICE *list);
/** Stores -1 for each row that cannot be published on this unit but is stored as publishable; returns how
    many rows it changed. */
int ZAVODDNS_Update_Service_Status(void);

/** Reads the older list from the file of record or from the RAM copy; returns the length of the stored
    text (0 when there is none), or -1 for a NULL list. */
int Get_ZAVODDNS_Private_User(PRIVATE_USER_LIST *list);
int Get_ZAVODDNS_Private_User_Form_Ram(PRIVATE_USER_LIST *list);
/** Stores the older list in the file of record and then in the RAM copy, or in the RAM copy only; the
    platform writer's result of the last write, non-zero on success. 0 and nothing written for a count
    outside 0 to 9, a name with a comma or a line end, or a list longer than 256 characters. */
int Set_ZAVODDNS_Private_User(PRIVATE_USER_LIST list);
int Set_ZAVODDNS_Private_User_To_Ram(PRIVATE_USER_LIST list);
/** Takes a name out of the older list: 0, -1 when it is not in it or the list cannot be stored, -ENOENT for
    a NULL or empty name. */
int Remove_ZAVODDNS_Private_User(const char *name);
/** Makes each name of the older list a cloud user with the web services, then empties the older list.
    Returns the result of the last addition (0, or -211 for a user that was there already); on another
    failure the older list stays and that code is returned. */
int Change_Old_ZAVODDNS_Private_User_To_New(void);

/** All cloud users, in an array for the caller to free, and their number in `count`; NULL with `error`
    -207 when the file cannot be read, -209 when memory runs out. */
ZAVODDNS_USER *Get_Zavoddns_User_List(int *count, int *error);
/** One page of cloud users, numbered from 1 among those whose name holds `pattern` in any letter case
    (all users for a NULL or empty pattern): `first` to `last`, or all for 0 and 0. `total` (may be NULL)
    gets the number of matching users. NULL with `error` -208 for a bad range, else as
    Get_Zavoddns_User_List. An empty page is an empty array, not NULL. */
ZAVODDNS_USER *Get_Zavoddns_User_List_For_Filter(int first, int last, const char *pattern, int *total,
                                                 int *count, int *error);
/** The first 9 cloud users with the web services; returns the error of reading the users, 0 when none. */
int Get_ZAVODDNS_Private_User_Ex(PRIVATE_USER_LIST *list);
/** 1 when `name` is a cloud user, else 0. */
int Is_Zavoddns_User(const char *name);
/** 0 and the user's record, or 1 when `name` is NULL or not a cloud user. */
int Get_One_Zavoddns_User(const char *name, ZAVODDNS_USER *user);
/** Adds a cloud user, its name cut to 32 characters: 0; -210 for a NULL name, -211 when it exists, -206
    for an empty name or one with ':' or a line end, -207 when the file cannot be written. */
int Add_One_Zavoddns_User(const char *name, int web, int vpn);
/** Gives a cloud user new flags: 0; -210 for a NULL name, -206 when the user is not there, -207 when the
    file cannot be read, -1 when it cannot be written. */
int Edit_One_Zavoddns_User(const char *name, int web, int vpn);
/** Removes a cloud user: 0; -206 for a NULL name or a user that is not there, -207 or -1 as for an edit. */
int Remove_Zavoddns_User(const char *name);
/** Takes the VPN from a cloud user, keeping the web services: 0 (also for no such user), or as for an edit.
 */
int Disable_One_Zavoddns_User_VPN(const char *name);

/** Writes the request that names the private users, each with the digest of `code`, into a new temporary
    file, whose path goes to `path_out`: 0, or -207 (also for a name with ':' or ';'). The caller removes
    the file. */
int Create_Update_Private_PostFile(char *path_out, int size, const char *code, PRIVATE_USER_LIST list);
/** Posts such a request file to the private endpoint: 0, or a local code, which is recorded. */
int Update_SkyRelay_DDNS_Private(const char *path);

OSTRA_END_DECLS
