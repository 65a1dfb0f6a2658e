#pragma once

/*
 * The SSH daemon: the settings that the administrator may change, kept in /etc/config/ssh/sshd_user_config
 * (above all "AllowUsers"), and the daemon's configuration generated from them.
 *
 * The parsed list is process-wide: one thread of a process uses it at a time.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

#define OSTRA_SSHD_USER_CONFIG "/etc/config/ssh/sshd_user_config"
#define OSTRA_SSHD_CONFIG "/etc/config/ssh/sshd_config"

typedef struct SSHD_VALUE {
    char *value;
    struct SSHD_VALUE *next;
} SSHD_VALUE;

typedef struct SSHD_ITEM {
    char *name;
    SSHD_VALUE *values;
    struct SSHD_ITEM *next;
} SSHD_ITEM;

/** An account name as the AllowUsers calls pass it. */
typedef struct SSHD_USER_NAME {
    char name[33];
} SSHD_USER_NAME;

/** The first item of the parsed list, or NULL. */
SSHD_ITEM *sshd_get_root_item(void);
/** Adds the items of `path` (created when missing) to the list, under the file's lock; 0 or -1. */
int sshd_init_config(const char *path);
/** Writes the list to `path`, under the lock; 0 or -1. */
int sshd_apply_config(const char *path);
/** Empties the list; returns 0. */
int sshd_fin_config(void);
/** The item of that name, or NULL. */
SSHD_ITEM *sshd_get_item(const char *name);
/** Appends an empty item; NULL for a name that is present, empty or written by the generator itself. */
SSHD_ITEM *sshd_add_item(const char *name);
/** Appends a value, adding the item when needed; -1 when it is there already or cannot be added, else 0. */
int sshd_add_value(const char *name, const char *value);
/** Removes the value; -1 when the item or the value is missing, else 0. */
int sshd_remove_value(const char *name, const char *value);
/** Removes the item with its values; returns 0, also when there is none. */
int sshd_remove_item(const char *name);
/** The number of values of a list; 0 for NULL. */
int sshd_get_value_count(const SSHD_VALUE *values);
/** Walks the list; has no effect. */
void sshd_dump_all(void);
/** Free a chain of values, or of items with their values. */
void sshd_free_values(SSHD_VALUE *values);
void sshd_free_items(SSHD_ITEM *items);

/**
 * Hands over the accounts allowed to log in, in an array that the caller frees (NULL when there is none),
 * and returns their number; 0 with `names` untouched when there is no "AllowUsers", -1 when the file cannot
 * be read.
 */
int List_Sshd_Allowed_Users(SSHD_USER_NAME **names);
/** Replaces the allowed accounts; 0, or -1 for a repeated name (nothing is written) or a file not written. */
int Update_Sshd_Allowed_User(const SSHD_USER_NAME *names, int count);
/**
 * Add or remove one allowed account; an account already there, or missing, is no fault. 0 or -1. Each
 * change holds the lock from reading the file to writing it, so changes of other processes are kept.
 */
int Add_Sshd_Allowed_User(const char *name);
int Remove_Sshd_Allowed_User(const char *name);

/** Writes the daemon's configuration, always allowing "admin"; 0 or -1. */
int Make_Sshd_Conf(void);
/** Hangs up the user's interactive SSH sessions; 0 when one was found and signalled, else non-zero. */
int Kick_Sshd_Connected_User(const char *user);

OSTRA_END_DECLS
