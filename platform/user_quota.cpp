/*
 * Journals a quota request for one user; a null user gives -1 and no entry.
 */
#include <ostra/platform/quota.h>

#include "platform/facts.h"

using namespace ostra::platform;

int Set_One_User_Quota(const char *user, int limit, int warning, int flags) {
    return user ? journal(__func__, {user, limit, warning, flags}) : -1;
}
