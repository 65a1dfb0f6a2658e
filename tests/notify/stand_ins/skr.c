/* A stand-in for the cloud service's first library, through which the second one's calls are found. */

#include <ostra/platform/cloud.h>

int zcloud_system_get_cached_receiver_device_list(int offset, int limit, RECEIVER_DEVICE_LIST *list);

__attribute__((visibility("default"))) int skr_receivers(RECEIVER_DEVICE_LIST *list) {
    return zcloud_system_get_cached_receiver_device_list(0, 0, list);
}
