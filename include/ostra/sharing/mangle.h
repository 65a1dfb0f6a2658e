#pragma once

/*
 * Short DOS names (8.3) for long Unix names, and back. The numbers of the "~N" suffixes follow the order in
 * which the folder lists its entries, so a mapping holds while the folder does not change.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

enum {
    DOSNAME_NAME = 1, /**< convert the name */
    DOSNAME_PATH = 2  /**< convert the path */
};

/**
 * Converts `unixpath` and `unixname` as `type` says, copying what is not converted. Names of at most
 * `maxlen` characters whose extension has at most `maxext` (0: any) stay. Returns 0, or -1 (path buffer),
 * -2 (name buffer), -5 (no free number), -6 (missing file or folder), -7 (memory), or -EINVAL.
 */
int Unix_2_Dosname(const char *unixpath, const char *unixname, char *path, int pathsize, char *name,
                   int namesize, int maxlen, int maxext, int type);
/**
 * Finds the long names behind a DOS path and name. Returns 0, or -3 (path buffer), -4 (name buffer),
 * -6 (no such name), -7 (memory), or -EINVAL.
 */
int Dos_2_Unixname(const char *path, const char *name, char *unixpath, int unixpathsize, char *unixname,
                   int unixnamesize, int maxlen, int maxext, int type);

OSTRA_END_DECLS
