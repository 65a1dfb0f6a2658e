#pragma once

/* Small helpers of the platform. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 when something exists at `path` (a link is followed), else 0. */
int Is_File_Exist(const char *path);

/**
 * Runs a shell pipeline of the library's own (never a caller's text) and copies the first `lines` lines of
 * its output, without the last line feed, cut to the buffer. The length copied, or -1 when nothing could be
 * run or there is no buffer.
 */
int Get_Command_Result_Pipe(const char *pipeline, char *result, int size, int lines);

OSTRA_END_DECLS
