#pragma once

/* Shares that the system makes and removes itself, and an integer reader for any ini file. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/**
 * Makes the folder "/share" `where` `name` and a share of it that everyone may read and the administrator
 * write. Returns 0, -8 when the share exists, or -EINVAL for a name that is not one folder's.
 */
int Create_Share(const char *name, const char *where);
/** Removes a share's SMB section and restarts the server; the removal's result, 0 or negative. */
int Remove_Share(const char *name);
/** The key's value when it is all decimal digits (an empty one is 0), otherwise `fallback`. */
int GetPrivateProfileInteger(const char *section, const char *key, int fallback, const char *path);

OSTRA_END_DECLS
