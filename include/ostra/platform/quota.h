#pragma once

/* Disk quota of the accounts. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 when user quota is on, and the default quota in `quota`; else 0. */
int Is_User_Quota_Enabled(int *quota);

/** Sets a user's quota: a limit and a warning level in megabytes, 0 for none, and flags. Returns 0 or -1. */
int Set_One_User_Quota(const char *user, int limit, int warning, int flags);

OSTRA_END_DECLS
