#pragma once

/* The log engine: entries with a message id, notices of the notification centre, and notices with free
 * texts, such as those of printers. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Sends a notice whose message is made by printf from `format`; 0, or -1 when it was not kept. */
int SendNoticeToLogEngineEx(int application, int category, int flags, const char *user, int kind,
                            const char *name, int action, int level, int reserved1, const char *text1,
                            const char *text2, const char *text3, const char *text4, int reserved2,
                            int reserved3, const char *format, ...) __attribute__((format(printf, 16, 17)));

/** Adds an event-log entry with a message id (which may be ""); 0, or -1 when it was not kept. */
int SendEVMsgidToLogEngine(int level, const char *user, const char *address, const char *computer,
                           const char *message_id, const char *message);

/**
 * Sends a notice to the notification centre: its severity (see ChangeLogTypeToNoticeSeverity), a category,
 * the object it is about, a notice code, who caused it, a message id, and `count` parameters joined by ';'
 * in `parameters`, which may be NULL for none, with the English `text`. 0, or -1 when it was not kept.
 */
int SendNoticeToLogEngine(int severity, int reserved1, int reserved2, const char *reserved3, int category,
                          const char *object, int code, int reserved4, int reserved5, const char *user,
                          const char *address, const char *reserved6, const char *message_id, int count,
                          const char *parameters, const char *text);

/** The notice severity of an event level: 1 information, 2 warning, 3 error; 0 for another level. */
int ChangeLogTypeToNoticeSeverity(int level);

/**
 * Logs a VPN connection or disconnection: the user, the client's address and computer, the kind of entry
 * and the action (10 and 10 connected, 10 and 11 disconnected) and the VPN kind ("PPTP", "L2TP"). 0, or
 * -1 when it was not kept.
 */
int SendConnToLogEngine(int level, const char *user, const char *address, const char *computer, int kind,
                        int action, const char *service);

OSTRA_END_DECLS
