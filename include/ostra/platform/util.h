#pragma once

/* Small helpers of the platform. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 when something exists at `path` (a link is followed), else 0. */
int Is_File_Exist(const char *path);

OSTRA_END_DECLS
