#pragma once

/*
 * Running, pausing, resuming and stopping rsync jobs, and watching them. The job script
 * "/etc/init.d/rsyncRR.sh Schedule<n>" keeps the run-time keys of the job's section while it runs: "PID" (the
 * transfer), "ScriptPID" (the script), "Progress", "RemainTime", "ErrorCode", "Retry", "Status" and
 * "Finished Time"; a paused transfer has "Paused" = 1. A stored process id below 1 is never signalled.
 */

#include <ostra/backup/backup_jobs.h>

#include <stdint.h>

OSTRA_BEGIN_DECLS

/** Run states of RSync_Get_Progress. */
enum { RSYNC_IDLE = 0, RSYNC_TRANSFERRING = 1, RSYNC_PAUSED = 2, RSYNC_RETRYING = 3 };

/** Results of the log classification besides 0 (no error), -2 (no log), -3 (unreadable log) and -7 (a
 * command the server does not know). */
enum {
    RSYNC_OTHER_ERROR = -1,
    RSYNC_NO_ROUTE = -41,
    RSYNC_REFUSED = -42,
    RSYNC_AUTH_FAILED = -43,
    RSYNC_NO_SUCH_PATH = -44,
    RSYNC_RESET = -45,
    RSYNC_TIMED_OUT = -46,
    RSYNC_FILE_VANISHED = -47
};

/** Runs a job marked BACKUP_RSYNC_NOW and stores its status in the record and the file: the script's
 * status as it is (2 too), or 0 after storing 2 when it gave 0 or the job is not so marked; 0 for NULL. */
int rsync_Now(BACKUP_SCHEDULE *job);
/** Stores the start time, runs the job's script and waits for it; the "Status" it stored (0 without). */
int backup_via_rsync(BACKUP_SCHEDULE *job);
/** Sets the record's status and stores it; 1. */
int rsync_Update_Status(BACKUP_SCHEDULE *job, int status);
/** Reads a key of a job's section as a base-10 number into the outputs given (either may be NULL); 0, -6
 * when the key is absent, or another negative errno value. */
int RSync_Schedule_Get_Integer(int job_number, const char *key, int *value, int64_t *wide);
/** Writes a key of a job's section, or removes it for a NULL value; 0 or a negative errno value. */
int RSync_Schedule_Set_String(int job_number, const char *key, const char *value);
/** Pause, resume or stop a job's transfer: 0; -ENXIO when the job never ran or its process is gone,
 * -ENOTDIR when it may not be signalled, or the failed key access's result. */
int RSync_Pause(int job_number);
int RSync_Resume(int job_number);
int RSync_Stop(int job_number);
/** A job's run state, with its progress (the retries made while retrying), remaining time, error code and,
 * when idle, the negated last error code and the finish time. Every output is zeroed first; the result is
 * the bitwise OR of the reads that filled them, or -ENOENT for a NULL output. */
int RSync_Get_Progress(int job_number, int *state, int *progress, int *remaining, int *error_code,
                       int64_t *finished);
/** The number of jobs that are not idle. */
int Is_RSync_Running(void);
/** Classifies the first line of an rsync error log into one of the results above. */
int RSync_Check_Error_From_Log(const char *path);

OSTRA_END_DECLS
