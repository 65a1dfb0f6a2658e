#pragma once

/* Disk quota of the accounts. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 when user quota is on, and the default quota in `quota`; else 0. */
int Is_User_Quota_Enabled(int *quota);

/** Sets a user's quota: a limit and a warning level in megabytes, 0 for none, and flags. Returns 0 or -1. */
int Set_One_User_Quota(const char *user, int limit, int warning, int flags);

/** Stores a user's quota in megabytes for the quota service; 0 or -1. */
int Set_One_User_Quota_Config(const char *user, int quota);
/** Starts the quota service; 0. */
int Start_User_Quota(int reserved);
/** The quota format of the volumes, such as "vfsv0"; 0, or -1 when it does not fit. */
int get_quota_format(char *buffer, int size);

OSTRA_END_DECLS
