#pragma once

/* The role configuration cache, an ini file's text in shared memory, and the role session table, which
   every process of the unit shares. */

#include <ostra/decls.h>
#include <stdint.h>

OSTRA_BEGIN_DECLS

/** Makes section and key comparisons of the cache case-insensitive. */
#define ROLE_CONF_IGNORE_CASE 2

/** Is given each key line of a section, its key, value and number from 0; its result is not used. */
typedef int (*ROLE_CONF_VISITOR)(const char *key, const char *value, void *context, int index);

/**
 * Copies the value of `key` in `section` of the cached text of `path` into `out`, at most `size` bytes,
 * with a NUL only when it is shorter; the cache follows the file's modification time. Returns 1 when found,
 * 0 when not (`out` untouched), -1 when the text could not be loaded. Only lines that end in a line end
 * are read.
 */
int Role_Conf_Get_Value(const char *path, const char *section, const char *key, char *out, int size,
                        int flags);
/** Calls `visit` for every key line of the section in file order; returns the number of calls, or -1 when
    the text could not be loaded. */
int Role_Conf_Iterate_Data(const char *path, const char *section, int flags, ROLE_CONF_VISITOR visit,
                           void *context);
/** Loads the cache from the file anew; returns 0, or -1 when the text could not be loaded. */
int Role_Conf_Reload_data(const char *path, int flags);

/** A session's roles must be computed again. */
#define AUTH_ROLE_STALE 1
/** The session's flags are valid. */
#define AUTH_ROLE_VALID 2
/** The account holds no role. */
#define AUTH_ROLE_NONE 3
#define AUTH_ROLE_MAX_SESSIONS 1024

/** One record of the session table. */
typedef struct auth_role_session {
    char name[60];     /**< the account name; compared in any letter case */
    int32_t state;     /**< AUTH_ROLE_STALE, AUTH_ROLE_VALID or AUTH_ROLE_NONE */
    char flags[1024];  /**< the role flags in the first 9 bytes */
    uint32_t computed; /**< when the flags were computed, in seconds since boot */
} auth_role_session;

/** The whole table, as auth_role_get_sessions copies it from its count on. */
typedef struct auth_role_sessions {
    int32_t count;
    auth_role_session records[AUTH_ROLE_MAX_SESSIONS];
} auth_role_sessions;

/** Replaces the record of the same name, or appends it. Returns 0 (also for NULL), -1 when the table is
    full and the name is new or the table cannot be reached. */
int auth_role_add_session(const auth_role_session *rec);
/** Copies the record of `name` into `rec`: 0 (also for a NULL `rec`), or -4 (-EINTR) when there is none. */
int auth_role_get_session(auth_role_session *rec, const char *name);
/** Removes every record of `name`, keeping the others' order: 0, or -4 (-EINTR) when none was removed. */
int auth_role_del_session(const char *name);
/** Empties the table; returns 0. */
int auth_role_clean_session(void);
/** Copies the count and all 1,024 records, 1,118,212 bytes, into `buf` (an auth_role_sessions); returns 0,
    also for NULL. */
int auth_role_get_sessions(void *buf);

OSTRA_END_DECLS
