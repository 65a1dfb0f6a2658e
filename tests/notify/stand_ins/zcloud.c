/* A stand-in for the cloud service's library: its receiver devices are the lines "owner pairing-id" of
 * /tmp/receivers. */

#include <ostra/platform/cloud.h>

#include <stdio.h>
#include <string.h>

__attribute__((visibility("default"))) int
zcloud_system_get_cached_receiver_device_list(int offset, int limit, RECEIVER_DEVICE_LIST *list) {
    (void)offset;
    (void)limit;
    FILE *devices = fopen("/tmp/receivers", "r");
    if (!devices)
        return -1;
    char owner[115];
    char id[544];
    while (list->count < RECEIVER_DEVICE_MAX && fscanf(devices, "%114s %543s", owner, id) == 2) {
        strcpy(list->devices[list->count].owner, owner);
        strcpy(list->devices[list->count].pairing_id, id);
        ++list->count;
    }
    fclose(devices);
    return 0;
}
