#pragma once

#include <ostra/platform/log.h>

OSTRA_BEGIN_DECLS

/** Adds the first 2,047 characters of `text` to the event log at a LOG_EVENT_ level; 0 or -1. */
int write_log(const char *text, int level);

/**
 * Logs an event of the TiVo backup by its code: 1 started, 2 a video backed up, 3 a video failed, 4 stopped
 * for want of space, 5 an error without text, 6 stopped by the user, 7 backed up with a size that does not
 * match; any other code logs "Unknown error.". Codes 2, 3 and 6 log nothing without a video name.
 */
void Global_Write_Log(int code, const char *video);

/**
 * Keeps in /tmp/volume.status the uptime at which a rebuild or resync of `volume` started (`start`
 * non-zero), or 0 when it ended. Returns the profile writer's result (non-zero when written), or 0 when the
 * file can be neither opened nor created.
 */
int set_volume_start_time(int volume, int start);

OSTRA_END_DECLS
