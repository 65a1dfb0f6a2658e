#pragma once

/* The diagnostic log of the iSCSI code and its entries in the system event log. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Who an event entry names: the caller's session record, of which the first field is not read. */
typedef struct ISCSI_LOG_SESSION {
    char reserved[17];
    char address[65];
    char user[65];
} ISCSI_LOG_SESSION;

/** 1 when "log" of the store's portal section is "TRUE" in any letter case, else 0. */
int CFG_Is_Log_Enable(void);
/** "logFlags" of the portal section, the level mask of the log (1 errors, 2 warnings, 4 information), as a
 *  decimal number; -1 when it is missing. */
int CFG_Get_Log_Flags(void);

/**
 * Adds an entry of `level` (0 information, 1 warning, 2 error) with the formatted message to the system
 * event log. `computer` and `session` may be NULL; the session gives the entry's user and address. Returns
 * what the platform's naslog_event_add returns: 0, or negative when the entry was not kept.
 */
int iscsi_log_write_syslog(int level, const char *computer, const ISCSI_LOG_SESSION *session,
                           const char *format, ...) __attribute__((format(printf, 4, 5)));

OSTRA_END_DECLS
