#pragma once

/*
 * The rsync replication jobs in /etc/config/rsync_schedule.conf: section "Global" with "Schedule Number",
 * "Timeout", "Retry Times" and "Retry Intervals", and one section "Schedule<n>" for each job, n being its job
 * number (bk_pid), which it keeps for life. A job is a BACKUP_SCHEDULE; its password is stored encoded as
 * "EnPassword". A scheduled job has a line in the crontab of record that runs "/etc/init.d/rsyncRR.sh
 * Schedule<n>"; the script writes the run-time keys of its section. Two records are the same job when their
 * names and "RSYNC MODE" are equal.
 *
 * A section that lacks a required key ("Name", "ID", the four path keys, "Remote IP", and "RSYNC PORT" from 1
 * to 65535) is left out on reading, and so disappears at the next rewrite. Texts with a line break are
 * refused with -EINVAL before anything is written.
 */

#include <ostra/backup/backup_jobs.h>
#include <ostra/core/section_cache.h>

OSTRA_BEGIN_DECLS

/** Failure bits of a section that lacks a required key, or has it too long for the record. */
enum {
    RSYNC_NO_NAME = 0x100,
    RSYNC_NO_ID = 0x200,
    RSYNC_NO_REMOTE_VOLUME = 0x400,
    RSYNC_NO_REMOTE_PATH = 0x800,
    RSYNC_NO_LOCAL_VOLUME = 0x1000,
    RSYNC_NO_LOCAL_PATH = 0x2000,
    RSYNC_NO_REMOTE_IP = 0x4000,
    RSYNC_NO_PORT = 0x8000
};

/** Builds the jobs of a loaded file, in file order, into `jobs` (NULL for none). 0 when every job section
 * was whole; otherwise the failure bits of the last section left out, or -EL2HLT when its port is out of
 * range; -EINVAL for a NULL list or a first section without keys. A password stored in clear is stored
 * encoded on the way. */
int RRJob_Conf_From_Sect_Node(const SECT_NODE *sections, BACKUP_SCHEDULE **jobs);
/** Loads the file: the jobs and the sections, both for the caller to free (both NULL and 0 when the file has
 * no section); the load's negative result, or the result of RRJob_Conf_From_Sect_Node. */
int rsync_get_Schedule_SectionNode(BACKUP_SCHEDULE **jobs, SECT_NODE **sections);
/** The jobs; the second form holds the file's lock meanwhile and gives NULL when it cannot be had. */
BACKUP_SCHEDULE *rsync_get_Schedule(void);
BACKUP_SCHEDULE *rsync_Get_Schedule(void);
/** Rewrites the file from the jobs, keeping the "Global" section of `previous` (a default one without it)
 * and the "Paused" key of each job's previous section, and replaces the jobs' crontab lines. The crontab
 * installer's result; the error of the file's write (the crontab is then left alone), or -EINVAL for a text
 * that cannot be stored. */
int rsync_write_schedule(const BACKUP_SCHEDULE *jobs, const SECT_NODE *previous);
/** Adds the job under the least job number that no job has, which the record receives; 0, -ECHILD when the
 * same job exists, -EIO when the lock or the write failed or the file is there but cannot be read (which the
 * refresh then leaves alone too), -EINVAL. */
int rsync_Add_Schedule(BACKUP_SCHEDULE *job);
/** Replaces the job equal to `old` by `job`, which keeps the old number and place; 0 (also when there is no
 * such job, and then nothing is written), -EAGAIN without jobs, -ECHILD when another job equals `job`, -EIO,
 * -EINVAL. */
int rsync_Ren_Schedule(BACKUP_SCHEDULE *job, const BACKUP_SCHEDULE *old);
/** Deletes the job equal to the record, with its logs in /etc/logs/rsync; the record receives its number.
 * 0, -EAGAIN when there is no such job, -EIO. */
int rsync_Del_Schedule(BACKUP_SCHEDULE *job);
/** Unlinks and frees the job of the list equal to the record, deleting its logs; 1, or 0 when none is. */
int remove_From_Schedule(const BACKUP_SCHEDULE *job, BACKUP_SCHEDULE **list);
/** 0 for the same job (name and "RSYNC MODE"), respectively the same name, else 1. */
int rsync_comp_schedule(const BACKUP_SCHEDULE *a, const BACKUP_SCHEDULE *b);
int rsync_fcomp_schedule(const BACKUP_SCHEDULE *a, const BACKUP_SCHEDULE *b);
void rsync_Free_Schedule(BACKUP_SCHEDULE *list);
/** Rewrites the file and the crontab lines from the stored jobs; 1, or 0 when the lock cannot be had. */
int rsync_refresh_crontab(void);
/** Writes the remote-backup jobs into this file, a job whose number an earlier one has taking the least free
 * number; 0. */
int convert_conf_backup_to_rsync(void);
/** Stores this file's jobs as SMB uploads with status 2 in the remote-backup list and removes their crontab
 * lines; 0, or -EIO when the lock cannot be had. */
int convert_conf_rsync_to_backup(void);
/** The crontab in three steps: a draft without the jobs' lines, made afresh and readable by root alone,
 * whose path (64 bytes hold it) goes into `path`; a job's lines added to it; the draft installed as the
 * crontab and removed. The first two return 0 or -1, the last the installer's result or -EIO. */
int rsync_cleanup_tmp_crontab(char *path);
int rsync_write_tmp_crontab(const BACKUP_SCHEDULE *job, const char *path);
int rsync_update_crontab(const char *path);
/** Prints the jobs for a web page, one field a line; the password is masked. */
void DEBUG_rsync_Schedule(const BACKUP_SCHEDULE *list);

OSTRA_END_DECLS
