#pragma once

/*
 * The backup job record, shared by the remote-backup jobs, which copy between a local share and an FTP, SMB
 * or NFS server, and the rsync jobs. The remote-backup jobs are stored byte for byte, in list order, in the
 * list file /etc/config/backup_schedule.conf: a 16-byte header {2, 2880, count, 0} and the records, whose
 * link is stored as zero. The file holds the FTP and SMB passwords in clear and is readable by root alone.
 * Lists are chains linked through `next`, NULL for an empty one, and the caller frees them with
 * Backup_Free_Schedule.
 */

#include <ostra/decls.h>
#include <stdint.h>
#include <stdio.h>

OSTRA_BEGIN_DECLS

/** Directions. */
enum { BACKUP_FROM_REMOTE = 1, BACKUP_TO_REMOTE = 2 };
/** Remote-backup protocols, and the usage that marks an rsync job started on demand. */
enum { BACKUP_VIA_FTP = 1, BACKUP_VIA_SMB = 2, BACKUP_VIA_NFS = 3, BACKUP_RSYNC_NOW = 100 };
/** Schedule kinds. */
enum {
    BACKUP_SCHEDULE_NONE = 1,
    BACKUP_SCHEDULE_DAILY = 2,
    BACKUP_SCHEDULE_WEEKLY = 3,
    BACKUP_SCHEDULE_MONTHLY = 4,
    BACKUP_SCHEDULE_HOURS = 7
};
/** Bits of `flags`. */
enum {
    BACKUP_INCREMENTAL = 1,
    BACKUP_COMPRESSED = 2,
    BACKUP_DELETE_EXTRA = 4,
    BACKUP_STOP_NET = 8,
    BACKUP_USE_SSH = 16
};
/** The status of a job that finished successfully. */
enum { BACKUP_STATUS_DONE = 2 };

typedef struct BACKUP_SCHEDULE {
    char name[64];
    int policy; /**< BACKUP_FROM_REMOTE or BACKUP_TO_REMOTE */
    int usage;  /**< the protocol; BACKUP_RSYNC_NOW for an rsync job run on demand */
    struct {
        char path[1024]; /**< the folder below the share */
        char volume[65]; /**< the share: an NFS export, an SMB share, or for FTP the first folder */
    } remote;
    struct {
        char path[1024];
        char volume[65]; /**< the local share's name */
    } local;
    struct {
        struct {
            char location[65];
        } server;
        struct {
            char name[33];
            char passwd[65];
        } user;
        int port;
    } ftp;
    /** The SMB server and account; for an rsync job the rsync server and account. */
    struct {
        struct {
            char location[65];
        } server;
        struct {
            char name[33];
            char passwd[65];
        } user;
    } cifs;
    struct {
        struct {
            char location[65];
        } server;
    } nfs;
    int t_type; /**< the schedule kind */
    int week;   /**< the day of the week, 0 for Sunday, taken modulo 7 */
    int month;  /**< the day of the month */
    int t_hour;
    int t_min;
    int interval_hour;   /**< hours between runs of BACKUP_SCHEDULE_HOURS: 1, 3, 6 or 12 */
    int bk_pid;          /**< the job number */
    int status;          /**< BACKUP_STATUS_DONE, or the result code of the last run */
    int64_t latest_time; /**< seconds since 1970 of the last finished run */
    int bcompress;       /**< non-zero: the remote copy is one archive "<job number>.tar.gz" */
    int flags;
    int ssh_port;
    int rsync_port;
    int rsync_mode;
    int padding;
    struct BACKUP_SCHEDULE *next;
    /* The rest is kept by the rsync jobs; it is zero in records of the older 2,720-byte form. */
    int bSuspended;
    int sparse;
    int pid;        /**< the running transfer */
    int script_pid; /**< the job's script */
    int slimit_rate;
    int rlimit_rate;
    int exattr;
    int progress;
    int64_t remain_time;
    int64_t start_time;
    int error_code;
    int retry;
    char speed[20];
    char reserved[32];
    char profile_id[32];
    char section[12]; /**< "Schedule<job number>" */
    int64_t create_time;
} BACKUP_SCHEDULE;

/** The stored jobs, or NULL when the file is missing or holds no whole record. */
BACKUP_SCHEDULE *Backup_Get_Schedule(void);
/** Writes the 16-byte header {2, size, count, 0}; 0, or -1 when it was not written whole. */
int backup_write_header(FILE *stream, unsigned size, unsigned count);
/** Replaces the file with the list (NULL: no jobs); 0, or -1 when it could not be written, and then the old
 * file stays. */
int backup_write_schedule(const BACKUP_SCHEDULE *list);
/** 0 when the two records have the same name, else 1. */
int backup_comp_schedule(const BACKUP_SCHEDULE *a, const BACKUP_SCHEDULE *b);
/** 0 when the two records have the same name and job number, else 1. */
int backup_fcomp_schedule(const BACKUP_SCHEDULE *a, const BACKUP_SCHEDULE *b);
void Backup_Free_Schedule(BACKUP_SCHEDULE *list);
/* The add, replace, delete and upgrade hold the list's lock from their read to their write, so that writers
 * in other processes wait for each other; -EIO also when the lock cannot be had. */
/** Rewrites a file of the older 2,720-byte records in the current form, the new fields zero; 0. */
int Backup_Upgrade_Schedule(void);
/** Appends a copy of the job; 0, -ECHILD when a job has its name, -EIO when the file was not written,
 * -EINVAL for a NULL job or one whose name lacks its NUL. */
int Backup_Add_Schedule(const BACKUP_SCHEDULE *job);
/** Replaces the stored job named as `old` by `job`, in its place. 0 (also when no job has the old name, or
 * when the two records have the same name, number and status, and then nothing is written), -EAGAIN without
 * jobs, -ECHILD when another job has the new name, -EIO when the file was not written, -EINVAL for NULL. */
int Backup_Ren_Schedule(const BACKUP_SCHEDULE *job, const BACKUP_SCHEDULE *old);
/** Stores the status with the current time as the job's finish time, unless the record already holds that
 * status; 1. */
int Backup_Update_Status(const BACKUP_SCHEDULE *job, int status);
/** Deletes the first job of that name; 0, -EAGAIN when there is none, -EIO when the file was not written. */
int Backup_Del_Schedule(const char *name);
/** Prints the records for a web page, one field a line; the passwords are masked. */
void DEBUG_Schedule(const BACKUP_SCHEDULE *list);

OSTRA_END_DECLS
