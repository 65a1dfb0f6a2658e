#pragma once

/* Small helpers of the platform. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 when something exists at `path` (a link is followed), else 0. */
int Is_File_Exist(const char *path);
/** 1 when a folder exists at `path` (a link is followed), else 0. */
int Is_Existing_Directory(const char *path);
/**
 * Compares two dotted version numbers part by part, a missing part counting as 0 and each part by the number
 * it begins with: 1 when `a` is later, 0 when they are the same, -1 when `a` is earlier. A NULL version
 * counts as empty.
 */
int ZAVO_Version_Compare(const char *a, const char *b);

OSTRA_END_DECLS
