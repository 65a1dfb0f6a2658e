#pragma once

/*
 * The cloud (S3) backup jobs in /etc/config/amazonS3_schedule.conf: section "Global" with "Schedule Number"
 * and "Version", and one section "Schedule<n>" for each job, numbered 0 to n-1 in list order at every write.
 * A job runs as "/usr/local/apache/bin/php -c /etc/config/php.ini /usr/local/amazons3/amazonS3RR.php
 * Schedule<n>", which writes its "Status"; scheduled jobs run from the crontab.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

enum { AMAZONS3_UPLOAD = 1, AMAZONS3_DOWNLOAD = 2 };
/** Schedule types: 1 on demand (run at once when added or changed), 2 daily, 3 weekly, 4 monthly. */
enum { AMAZONS3_NOW = 1, AMAZONS3_DAILY = 2, AMAZONS3_WEEKLY = 3, AMAZONS3_MONTHLY = 4 };

typedef struct AMAZONS3_SCHEDULE {
    char Name[65];
    int Type; /**< AMAZONS3_UPLOAD or AMAZONS3_DOWNLOAD */
    char S3_Bucket[65];
    char S3_Object[1025];
    char Local_Volume[65];
    char Local_Path[1025];
    char Access_Key[256];
    char Private_Key[256]; /**< the secret access key, stored encoded */
    int Schedule_Type;
    int Week;  /**< the day of a weekly job, taken modulo 7 */
    int Month; /**< the day of the month of a monthly job */
    int Hour;
    int Minute;
    int Status;
    unsigned long long Finished_Time;
    int Job_Number; /**< "ID": the job's place in the list */
    int Incremental;
    int Remove_Extra;
    int Retries;
    int Download_Rate;
    int Upload_Rate;
    int Server_Side_Encryption;
    int Reduced_Redundancy;
    int PID; /**< -1 when none */
    struct AMAZONS3_SCHEDULE *next;
} AMAZONS3_SCHEDULE;

/** The jobs as a list for Amazons3_Free_Schedule, or NULL when the file holds none. */
AMAZONS3_SCHEDULE *Amazons3_Get_Schedule(void);
void Amazons3_Free_Schedule(AMAZONS3_SCHEDULE *list);
/** Writes every job (numbering the records 0 to n-1) and their crontab lines; the crontab installer's
 * result, or -EIO when the file could not be written (the crontab is then left alone). */
int amazons3_write_schedule(AMAZONS3_SCHEDULE *list);
/** Adds a job and gives the record its number; 0, -ECHILD when the name is taken, -EIO when the jobs could
 * not be written. A job to run on demand is started at once. */
int Amazons3_Add_Schedule(AMAZONS3_SCHEDULE *job);
/** Replaces the job named as `old` by `job` in its place; 0 (also when no job has the old name, and then
 * nothing runs), -EAGAIN without jobs, -ECHILD when another job has the new name, -EIO. A job to run on
 * demand is started at once under its stored number. */
int Amazons3_Ren_Schedule(AMAZONS3_SCHEDULE *job, const AMAZONS3_SCHEDULE *old);
/** Deletes the job of that name and gives the record its number; 0, -EAGAIN when there is none, -EIO. */
int Amazons3_Del_Schedule(AMAZONS3_SCHEDULE *job);
/** Runs the job and waits; sets the record's finished time and returns the "Status" the script wrote. */
int Amazons3_Now(AMAZONS3_SCHEDULE *job);
/** Sets the record's status and stores it; 1. */
int Amazons3_Update_Status(AMAZONS3_SCHEDULE *job, int status);
/** 0 when the two jobs have the same name, else 1. */
int amazons3_comp_schedule(const AMAZONS3_SCHEDULE *a, const AMAZONS3_SCHEDULE *b);
/** Rewrites the file from its own jobs, so that the keys are stored encoded; 0. */
int convert_conf_backup_to_amazons3(void);
/** Makes every job an upload with status 2 and the current finished time, rewrites the file and removes
 * the jobs' lines from the crontab; 0. */
int convert_conf_amazons3_to_backup(void);
/** Rewrites the file and the crontab lines when there are jobs. */
void amazons3_refresh_crontab(void);

/** The crontab in three steps: a draft of the crontab without the jobs' lines, made afresh and readable only
 * by root, whose path (64 bytes hold it) goes into `path`; a job's line added to it; and the draft installed
 * as the crontab and removed. The first two return 0 or -1, the last the installer's result or -EIO. */
int amazons3_cleanup_tmp_crontab(char *path);
int amazons3_write_tmp_crontab(const AMAZONS3_SCHEDULE *job, const char *path);
int amazons3_update_crontab(const char *path);

/** 1 when the PHP interpreter, respectively the transfer script, is there, else 0. */
int Is_Apache_Php_Exist(void);
int Is_AmazonS3_Php_Exist(void);

OSTRA_END_DECLS
