#pragma once

/* The system event log, the notification centre and the platform's traces. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

enum { LOG_EVENT_INFORMATION = 0, LOG_EVENT_WARNING = 1, LOG_EVENT_ERROR = 2 };

/** An entry of the event log; start from zeroes. */
typedef struct LOG_EVENT_RECORD {
    int reserved1;
    int level;
    char reserved2[56];
    char user[65];
    char address[65];
    char computer[65];
    char message[2048];
    char reserved3[5];
} LOG_EVENT_RECORD;

/** Returns 0, or -1 when the entry could not be kept. */
int naslog_event_add(const LOG_EVENT_RECORD *record);

/** An entry of a notice catalogue. Some entries only lend their `name` to other notices. */
typedef struct NOTICE_ENTRY {
    const char *application;
    int code;
    const char *category;
    const char *name;
    const char *message; /**< "{0}", "{1}" and so on stand for the notice's texts */
} NOTICE_ENTRY;

extern const NOTICE_ENTRY A007_list[]; /**< power schedule */
extern const NOTICE_ENTRY A010_list[]; /**< factory reset */
extern const NOTICE_ENTRY A015_list[]; /**< home folders */
extern const NOTICE_ENTRY A018_list[]; /**< NFS */
extern const NOTICE_ENTRY A020_list[]; /**< directory services */
extern const NOTICE_ENTRY A022_list[]; /**< file services */

/**
 * Sends a notice; the texts that fill its message follow, ended by NULL. `user`, `address` and `computer`
 * may be NULL. Returns 0, or -1 when the notice could not be kept.
 */
int naslog_notice_send(const char *application, int code, int channels, const char *category,
                       const char *name, const char *user, const char *address, const char *computer,
                       const char *message, ...) __attribute__((sentinel));

/** Diagnostics of the hardware, storage and cluster code. Each returns 0, or -1 when it was not kept. */
int ERR_TRACE(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
int SM_TRACE(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
int ZHA_TRACE(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

OSTRA_END_DECLS
