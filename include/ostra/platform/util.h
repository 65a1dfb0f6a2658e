#pragma once

/* Small helpers of the platform. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 when something exists at `path` (a link is followed), else 0. */
int Is_File_Exist(const char *path);

/**
 * The unit's public address as the internet sees it (the fact "Identity" "External IP"), copied into
 * `buffer` and cut to `size`. 0, or -1 when it is not known.
 */
int Get_External_IP(char *buffer, int size);

OSTRA_END_DECLS
