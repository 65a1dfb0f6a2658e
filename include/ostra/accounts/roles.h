#pragma once

/* Management roles delegated to users and groups, and the role object through which callers work. */

#include <ostra/decls.h>
#include <stdint.h>

OSTRA_BEGIN_DECLS

#define ROLE_COUNT 9
#define ROLE_INCLUDES_WIDTH 1024

/** The roles' names, such as "ROLE_SYSTEM_MANAGEMENT", their descriptions, and the roles that each
    includes (rows ended by 0); the names and descriptions have a tenth entry that counts them. */
extern const char *const __role_name__[ROLE_COUNT + 1]; /* NOLINT(bugprone-reserved-identifier) */
extern const char *const __role_desc__[ROLE_COUNT + 1]; /* NOLINT(bugprone-reserved-identifier) */
extern const uint32_t __role_includes__[ROLE_COUNT]
                                       [ROLE_INCLUDES_WIDTH]; /* NOLINT(bugprone-reserved-identifier) */

/** The kinds of account that roles go to. */
enum {
    ROLE_LOCAL_USER = 0,
    ROLE_LOCAL_GROUP = 1,
    ROLE_DOMAIN_USER = 2,
    ROLE_DOMAIN_GROUP = 3,
};

/** One account's delegation, as list_delegations gives it: the roles from 1 to 8 that it holds. */
typedef struct role_delegation_row {
    char name[168];
    int32_t *roles; /**< for the caller to free with the rows */
    int32_t count;
    char unused[260];
} role_delegation_row;

typedef struct role_data role_data;
typedef struct role_handle role_handle;

/**
 * The role object. Changes stay in the object until save_role_data writes them; the first change takes
 * the unit's lock of the role file, which save_role_data, discard_role_data and role_destroy release.
 * Arrays that the operations return are the caller's to free. Account types are the ROLE_* kinds above.
 */
struct role_handle {
    /** Gives the account a role and the roles that it includes: 1, or 0 when the account may not have
        roles (the admin user, an administrator, the administrators group, an unknown local account) or
        the file cannot be read. */
    int (*set_user_role)(role_handle *h, const char *name, int role, int type);
    /** Stores the flags, at most 9 characters of '0' and '1', as given: 1, or 0. */
    int (*set_user_role_flags)(role_handle *h, const char *name, const char *flags, int type);
    /** Takes one role from the account (not those that it included): 1, or 0. */
    int (*remove_user_role)(role_handle *h, const char *name, int role, int type);
    /** The number of accounts of the type that hold a delegation. */
    int (*count_delegations)(role_handle *h, int type);
    /** Writes the changes, reloads the cache and releases the lock: 1, or 0 when the file was not
        written. */
    int (*save_role_data)(role_handle *h);
    /** Drops the changes and releases the lock: 1. */
    int (*discard_role_data)(role_handle *h);
    /** 32. */
    int (*role_get_limit)(role_handle *h);
    /** The roles of the user's own delegation (1 to 8): their number, and an array of 9 of them. */
    int (*get_user_roles)(role_handle *h, const char *name, int32_t **roles);
    /** The roles that `role` includes: their number, and an array of 10 of them. */
    int (*list_role_includes)(role_handle *h, int role, int32_t **roles);
    /** The delegations of a type: their number, and an array of rows. */
    int (*list_delegations)(role_handle *h, role_delegation_row **rows, int type);
    /** The roles that the user holds, its own and its groups': their number, and an array of 9. */
    int (*get_effective_roles)(role_handle *h, const char *name, int32_t **roles);
    /** The role's name in lower case without "ROLE_" (1 gives "system_management"), in at most `len`
        bytes: 1, or 0 for a role outside 0 to 8. */
    int (*get_role_name)(role_handle *h, int role, char *out, int len);
    /** The role's description likewise. */
    int (*get_role_desc)(role_handle *h, int role, char *out, int len);
    /** The apps that the role may manage: their number, and an array of 257-byte names. */
    int (*list_role_apps)(role_handle *h, int role, char **apps);
    /** 1 when the user holds the role, else 0. */
    int (*has_role)(role_handle *h, const char *name, int role);
    void *reserved;
    /** Drops the delegations of accounts that may no longer hold roles and applies the inclusions again,
        in the object only: 1, or 0 when the file cannot be read. */
    int (*refresh_role_data)(role_handle *h);
    /** Writes every delegation to a CSV file for download, whose name goes to `out`: 1, or 0 when it could
        not be written. */
    int (*export_role_csv)(role_handle *h, char *out, int len);
    /** Removes the account's delegation from the file at once: 1. */
    int (*remove_delegation)(role_handle *h, const char *name, int type);
    role_data *data;
};

/** Makes a role object: 0, or -1 when `h` is NULL or memory runs out. */
int role_init(role_handle **h);
/** Releases the lock when the object holds it and frees the object, without saving: 0. */
int role_destroy(role_handle *h);
/** 9. */
int role_get_role_count(void);
/** 1 when the user holds the role, else 0. */
int Role_Is_User_Delegated(const char *name, int role);
/** 1 when the user is an administrator or holds the role, else 0. */
int Is_User_Admins_Or_Delegated(const char *name, int role);
/** Refreshes the delegations, saves them and drops every role session: 1. */
int Role_Refresh_Data(void);

OSTRA_END_DECLS
