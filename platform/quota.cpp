#include <ostra/platform/quota.h>

#include "platform/facts.h"
#include "support/c_api.h"

using namespace ostra;
using namespace ostra::platform;

int Set_One_User_Quota(const char *user, int limit, int warning, int flags) {
    if (!user || !*user)
        return -1;
    return journal(__func__, {user, limit, warning, flags});
}

int Is_User_Quota_Enabled(int *quota) {
    store(quota, number_fact("Quota", "Default"));
    return flag_fact("Quota", "Enable");
}

int Set_One_User_Quota_Config(const char *user, int quota) {
    if (!user || !*user)
        return -1;
    return journal(__func__, {user, quota});
}

int Start_User_Quota(int reserved) { return journal(__func__, {reserved}); }

int get_quota_format(char *buffer, int size) {
    return copy_whole_text(buffer, size, fact("Quota", "Format", "vfsv0")) ? 0 : -1;
}
