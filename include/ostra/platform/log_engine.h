#pragma once

/* The log engine's notices with free texts, such as those of printers. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Sends a notice whose message is made by printf from `format`; 0, or -1 when it was not kept. */
int SendNoticeToLogEngineEx(int application, int category, int flags, const char *user, int kind,
                            const char *name, int action, int level, int reserved1, const char *text1,
                            const char *text2, const char *text3, const char *text4, int reserved2,
                            int reserved3, const char *format, ...) __attribute__((format(printf, 16, 17)));

OSTRA_END_DECLS
