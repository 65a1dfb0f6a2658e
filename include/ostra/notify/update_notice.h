#pragma once

/* The twice-daily run of /sbin/notify_update, which tells of new firmware, in /etc/config/crontab. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/**
 * Writes the older line at minute 0 with a flag for each channel switched on ("-m" mail, "-s" SMS, "-p"
 * push; none when all are off) and installs the table; 0, or the first non-zero raw status of its steps.
 */
int Reset_Notify_Update_Crontab(void);
/**
 * Puts the newer line, "--nc" at the unit's own minute, in place of others and installs the table; 0 at
 * once when it is there already; else 0, or the first non-zero raw status.
 */
int Init_Notify_Update_Crontab(void);

OSTRA_END_DECLS
