#include <ostra/platform/quota.h>

#include "platform/facts.h"

using namespace ostra::platform;

int Set_One_User_Quota(const char *user, int limit, int warning, int flags) {
    if (!user || !*user)
        return -1;
    return journal("Set_One_User_Quota", {user, limit, warning, flags});
}
