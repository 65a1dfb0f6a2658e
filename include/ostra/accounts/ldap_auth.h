#pragma once

/* Logging directory users in, against the LDAP directory of the client's settings. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/**
 * Checks a directory user's password: by a bind as the user, and when that fails against the value that
 * the directory stores. Returns 0 when the user is authenticated; -127 (-EKEYEXPIRED) when the account has
 * expired; -126 (-ENOKEY) when the password must be changed; otherwise -1 or the directory's result code.
 * An empty password is only ever checked against the stored value.
 */
int LDAP_User_Auth(const char *user, const char *password);
/**
 * Checks the password against a stored value, base64 text as the search tool prints it, which is fetched
 * from the directory when `stored` is NULL or empty. Returns 0 when it matches, -1 when the value cannot be
 * fetched or decoded or its kind of hash is not supported, 1 when it does not match.
 */
int LDAP_User_Auth2(const char *user, const char *password, const char *stored);
/** Puts the user's DN, cut to `size` - 1 characters, into `dn`: 0, or -1 when none is found. */
int get_dn_from_ldap(const char *user, char *dn, int size);
/** Puts the base64 text of the user's stored password, with a line end, into `out` of 512 bytes: 0, or -1
    when there is none. */
int get_pass_from_ldap(const char *user, char *out);

OSTRA_END_DECLS
