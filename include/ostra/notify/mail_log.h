#pragma once

/*
 * The record log /etc/logs/mailog: a count and records of three texts, oldest first, guarded by the lock
 * file /etc/logs/mailog.LCK. A lock left by a process that died is never removed.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** One record of the log, as stored. */
typedef struct ALERT_MAIL_RECORD {
    char first[50];
    char second[256];
    char third[30];
} ALERT_MAIL_RECORD;

/** Takes the lock, trying for about three seconds. Note the results: -1 when it was taken, 0 when not. */
int lock_queue(void);
/** Removes the lock file; 0, or -1. */
int unlock_queue(void);

/** Appends a record of the three texts, cut to 49, 255 and 29 characters; 0, or -1 with the log unchanged. */
int Send_Alert_Mail_To_Queue(const char *first, const char *second, const char *third);

/**
 * With `count` 0, returns the number of records. Otherwise moves the oldest `count` records (all of them
 * when there are fewer) into `buffer` and removes them from the log; 0, or -1 with the log unchanged.
 * A log too short to hold its count is deleted, and the call returns -1.
 */
int Read_Alert_Mail_From_Queue(void *buffer, int count);

OSTRA_END_DECLS
