#pragma once

/*
 * Records of the cloud service's client libraries, libskr.so and libzcloud.so, which the library opens at
 * run time: a unit without the service lacks them.
 */

#include <ostra/decls.h>
#include <stdint.h>

OSTRA_BEGIN_DECLS

/** A device paired with the unit; only the owner and the pairing id are read. */
typedef struct RECEIVER_DEVICE {
    char reserved[777];
    char owner[115];      /**< the user name of the device's owner */
    char pairing_id[544]; /**< the first 64 characters count */
} RECEIVER_DEVICE;

#define RECEIVER_DEVICE_MAX 256

typedef struct RECEIVER_DEVICE_LIST {
    RECEIVER_DEVICE devices[RECEIVER_DEVICE_MAX];
    uint64_t count;
} RECEIVER_DEVICE_LIST;

/** The call that fills a list, looked up by this name: (0, 200, list); 0 on success. */
typedef int (*zcloud_receiver_list_call)(int offset, int limit, RECEIVER_DEVICE_LIST *list);
#define ZCLOUD_RECEIVER_LIST_CALL "zcloud_system_get_cached_receiver_device_list"

OSTRA_END_DECLS
