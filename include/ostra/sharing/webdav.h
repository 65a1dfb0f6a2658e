#pragma once

/* Shares over WebDAV: the blocks of /etc/config/apache/extra/apache-dav.conf, and who may use them. */

#include <ostra/decls.h>
#include <ostra/platform/shares.h>

OSTRA_BEGIN_DECLS

/**
 * An account of a share's block. In the newer form the name begins with its right, "w" read-write or "r"
 * read-only (either case), and a group's has "@" after it: "w@staff".
 */
typedef struct WEBDAV_NAME_NODE {
    char name[264];
    struct WEBDAV_NAME_NODE *next;
} WEBDAV_NAME_NODE;

/** One share's block. Callers outside allocate it; the layout is fixed. */
typedef struct WEBDAV_SECTION {
    char name[65];
    char path[257];
    WEBDAV_NAME_NODE *groups;
    WEBDAV_NAME_NODE *users;
    int browse;       /**< older form: listings, and reading without a login */
    int access;       /**< older form: 0 nothing, 1 read-only, 2 read-write */
    int require_mode; /**< older form: 0 the users are required, 1 the groups */
    int count;        /**< the names of the last list read */
} WEBDAV_SECTION;

/** Writes the fixed head, replacing the whole file. Returns 0, or the error of opening it. */
int Dav_Create_Conf(void);
/**
 * Replace a share's block by one of the older or the newer form at the end of the file, or remove it when
 * the record's name or path is empty. Return 0, -ESRCH, -EIO, -EINVAL for a name that would leave its
 * line, or the error of opening the file.
 */
int Modify_Webdav_Section(WEBDAV_SECTION *section);
int Modify_Webdav_Section_new(WEBDAV_SECTION *section);
/**
 * Read a share's block into a record whose lists are empty; free them with Free_Section. Return 0 when the
 * whole block was found, -1 when not, or the error of opening the file.
 */
int Read_Webdav_Section_By_Name(WEBDAV_SECTION *section, const char *name);
int Read_Webdav_Section_By_Name_new(WEBDAV_SECTION *section, const char *name);
/** Removes a share's block. Returns 0, also when there is none, -EIO, -ESRCH or the error of opening. */
int Remove_Webdav_Section(const char *name);
/** Frees the record's lists. Returns 0. */
int Free_Section(WEBDAV_SECTION *section);

/** 1 when WebDAV is switched on, else 0. */
int Is_Zweb_WebDAV_Enabled(void);
/** Switches WebDAV in or out of the server's configuration, for its next reload. Returns 0, -EIO, or the
 *  line editor's error. */
int Enable_Zweb_WebDAV(int enable);
/** Reloads the server when WebDAV is on: its raw wait status; else 0. */
int Restart_DAV(void);

/**
 * Applies access entries such as "ann(W)", "@staff(R)" or "ann(E)" to the WebDAV block of a share of the
 * list: R and W give the right, E and I take it away. Returns the last block write's result, 0 when no share
 * matched, or -1 for an empty list.
 */
int Set_Share_Privilege_Dav(SMB_SHARE_INFO **shares, const char *share, char **entries, int count);
/** Puts a name with its right at the end of a list, or gives a listed name that right; double quotes around
 *  it are dropped. Returns 0, or -1 when there is no text, it is shorter than a right and one letter or
 * longer than 261 characters, or memory runs out. */
int add_user_to_list_tail(WEBDAV_NAME_NODE **list, char *text);
/** Takes a name out of a list, whatever its right. Returns 0, or -1 when it is not there. */
int remove_name_from_list(WEBDAV_NAME_NODE **list, char *text);
/**
 * Turns a quoted group name in `text` into the group's number, when the system knows the group and the
 * number, with its closing quote, is no longer than the text it replaces; otherwise `text` stays as it is.
 */
void dav_group_to_gid(char *text);

/** Drop deleted users, or groups, from every block. Return 0, or the error of opening the file. */
int Remove_User_To_Webdav_Section(void);
int Remove_Group_To_Webdav_Section(void);
/**
 * Keep in a require line's names only those of existing users, or groups, in the form that the clean-ups
 * write. Return how many remain, or -1 when the new text would not fit in the old one's place.
 */
int check_users_is_exist(char *text);
int check_qroups_is_exist(char *text);

OSTRA_END_DECLS
