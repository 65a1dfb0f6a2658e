#pragma once

/* The shares that the unit makes by itself: the web share, the multimedia share, the users' homes. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

#define DEFAULT_SHARE_NAME_SIZE 65

/**
 * Copies to `name` (DEFAULT_SHARE_NAME_SIZE bytes) the name of the default share that `key` stands for, such
 * as "defWeb", or `fallback` when the unit has none. Returns the length of the stored name, or 0 when
 * `fallback` was copied.
 */
int Get_Default_Share_Name(const char *key, const char *fallback, char *name);
/** 0 when `path` is a usable share folder, else a negative errno value. */
int Check_Share_Folder(const char *path);
/** Makes the share "homes", which holds the users' home folders. Returns 0, or a negative errno value. */
int Create_Default_Homes_Share(int flags);

OSTRA_END_DECLS
