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

/**
 * Runs a shell pipeline of the library's own (never a caller's text) and copies the first `lines` lines of
 * its output, without the last line feed, cut to the buffer. The length copied, or -1 when nothing could be
 * run or there is no buffer.
 */
int Get_Command_Result_Pipe(const char *pipeline, char *result, int size, int lines);

OSTRA_END_DECLS
