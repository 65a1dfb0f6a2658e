#pragma once

/*
 * The users archive "<server name>_<yyyymmdd>.bin": a gzip tar of the folder /backupusers with copies of the
 * account files (passwd, shadow, smbpasswd, group, user_group.db and, with user quota on, quota.list),
 * enciphered as the settings archive is. An import unpacks it into /tmp/backupusers and makes the accounts
 * one by one, copying their password hashes, address-book entries and quotas.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** The name of an imported user. */
typedef char IMPORTED_USER_NAME[33];

/** The users of an import at most, counting those that the unit has, and the groups. */
enum { MAX_IMPORTED_USERS = 15999, MAX_IMPORTED_GROUPS = 511 };

/** Makes, links and enciphers the users archive and writes its name (up to 28 bytes with the NUL) into
 * `name`; 0, or -1 when a step failed (then no clear archive stays). */
int Backup_Users(char *name);
/** Lists the users' quotas of the first usable volume in /backupusers/quota.list; 0, or -1 without one. */
int create_quota_list(void);
/** Deciphers and unpacks an uploaded users archive into /tmp/backupusers, in place of what an earlier upload
 * left there, as do_decode_profile does: 1000
 * when unpacking failed, else -1 (a users archive holds no save number). */
int Restore_Backup_Users(const char *path);

/**
 * Imports the archive's users, overwriting those that exist when `overwrite` is 1. Returns the number of
 * visible users imported, -1 without /tmp/backupusers/shadow, or -ESRCH at the user limit (after importing
 * those before). A user whose name begins with "-" is passed over.
 */
int Import_Backup_Users(int overwrite);
/**
 * The same, counting the users passed over in `skipped` and handing the imported visible users' names in an
 * array for the caller to free (NULL when there are none). With `admin_filter` 1, members of
 * "administrators", here or in the archive, are passed over. Also -1 for a NULL pointer or when the array
 * cannot grow.
 */
int FTP_Import_Backup_Users(int overwrite, int *skipped, IMPORTED_USER_NAME **names, int admin_filter);
/** The same with the overwrite switch behind a pointer (non-zero overwrites); hidden users are found after
 * the administrators filter. */
int Import_Backup_Users_V2(const int *overwrite, int *skipped, IMPORTED_USER_NAME **names, int admin_filter);
/**
 * Imports the archive's groups: mode 0 adds new ones, 1 also adds members to existing ones, 2 the same but no
 * member of "administrators". The number of visible groups imported, -ENOENT without /tmp/backupusers/group,
 * -EINTR at the group limit.
 */
int Import_Backup_Groups(int mode);

/** Puts the archive's password hash of a user into /etc/config/shadow and applies its ageing; 0, or 1 when a
 * shadow file cannot be read or the name is not a user's. */
int _update_shadow_passwd(const char *user);
/** Puts the archive's SMB hash of a user into /etc/config/smbpasswd and disables the account when the
 * archive does; 0, non-zero when the replacement failed, or 1 when a file cannot be read. */
int _update_smb_passwd(const char *user);
/** Sets a user's quota from the archive's quota list; 0, or -1 without the list. */
int _update_user_quota(const char *user);
/** Copies a user's address-book entry from the archive; the platform's result (-24 when the archive has
 * none), or -1 for NULL. */
int _update_user_fullname_email_telnet(const char *user);
/** Adds the members of a comma-separated list (a final line feed dropped) to a group; 0, or -1 for NULL. */
int _update_group_users(const char *members, const char *group, int admin_filter);

/** Copies `text` with a backslash before every "/" and "$", as far as it fits with the NUL; 0, or -1 for a
 * NULL argument or a size below 1. */
int command_line_string_transfer(const char *text, char *buffer, int size);

OSTRA_END_DECLS
