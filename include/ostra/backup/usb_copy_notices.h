#pragma once

/* What the front-panel copy button and the camera import tell the notification centre, the log engine and,
 * by alert mail and SMS, the administrator. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/**
 * Sends the notification-centre message of a job's result code: 0 started (170 from the drive, else 171),
 * 2 and 200 completed (172 or 173), 3 no source folder (165), 4 no destination folder (166), 5 and 6 a path
 * too long (167, 168), 7 no space on `second` (169), any other code the drive not ready (164). Returns the
 * notification tool's exit status.
 */
int do_copy_log(int code, int direction, const char *first, const char *second);
/** 0 when `path` is an existing folder with something mounted on it that has a size; else -1 after message
 * 163 (no folder) or 164 (not mounted, or empty). `context` is not read. */
int If_USB_Device_Fine(void *context, const char *path);
/** After a run (`status` 0 completed, above 0 failed, negative nothing), sends the alert mail and the SMS
 * that the copy button's alert mask asks for. Returns 0. */
int Do_OTB_Send_Message(int status, int direction);

OSTRA_END_DECLS
