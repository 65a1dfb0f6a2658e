#pragma once

#include <ostra/platform/log.h>
#include <ostra/platform/storage.h>

OSTRA_BEGIN_DECLS

/** The number of a storage event: 0 to 83 for Storage_Write_Log, 0 to 87 for Storage_Write_Log_Ex. */
typedef int STORAGE_LOG_EVENT;

/** The client that asked for a S.M.A.R.T. action; only `user` and `address` are read. */
typedef struct SMART_LOG_REQUESTER {
    char reserved[120];
    char user[256];    /**< NUL-terminated; at most 64 characters are logged */
    char address[256]; /**< NUL-terminated; at most 64 characters are logged */
} SMART_LOG_REQUESTER;

/**
 * Logs a volume or drive event of the storage manager, prefixed with the volume's description, and tells
 * the notification centre of those that have a notice; it may also switch the status LED, keep the start
 * time of a rebuild or resync, or mark the volume unclean (event 72). `extra` points to the drive number
 * and a count, to a code, or for event 18 to the text of what holds the disk; it may be NULL. Events without
 * a text log nothing.
 */
void Storage_Write_Log(STORAGE_LOG_EVENT event, void *extra, LOG_VOLUME_INFO volume);
/** The same for the events of volumes with spare drives, up to 87. */
void Storage_Write_Log_Ex(STORAGE_LOG_EVENT event, void *extra, LOG_VOLUME_INFO_EX volume);

/**
 * Logs a S.M.A.R.T. event; what follows `event` depends on it: mostly a SMART_LOG_REQUESTER pointer (which
 * may be NULL) and a drive identifier (enclosure << 16 | port, or -1 all drives, -2 all hard drives, -3 all
 * solid-state drives), then temperatures, a unit (2 Fahrenheit), or a schedule whose type is 64 bits wide.
 * An event without a text logs "Unknown error.".
 */
void ZSmart_Write_Log(int event, ...);

OSTRA_END_DECLS
