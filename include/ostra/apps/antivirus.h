#pragma once

/*
 * The antivirus app: its global switches, its scan jobs with their schedules and progress, and the dates of
 * the signature databases; its scan logs and quarantine records, and the sorting of the three lists.
 *
 * Getters copy a value, or its default, into the caller's buffer and return the length the platform's
 * profile reader reports (0 for an empty value, a NULL buffer or a job number outside 1 to 64). Setters
 * return the profile writer's result: NON-zero on success, and 0 when nothing was written, as for a job
 * number outside 1 to 64, a NULL text or one that holds a line break.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

#include <stdint.h>

/** The highest job number. */
#define ANTIVIRUS_MAX_JOBS 64

/** One scan job of `Antivirus_Jobs_List`; the three lists are allocated texts that `release_jobs_list` frees.
 */
typedef struct ANTIVIRUS_JOB {
    int32_t job_id;
    char name[64];
    int32_t status;
    int32_t execution_times;
    int32_t scan_all_dirs;
    char *scan_dirs;
    int32_t include_all_files;
    char *include_files;
    int32_t exclude_enable;
    char *exclude_files_dirs; /**< as stored: entries separated by ';' */
    char schedule[32];
    char schedule_interval[32];
    char schedule_daily[32];
    char schedule_weekly[32];
    int32_t max_file_size_enable;
    char max_file_size[32];
    int32_t max_scan_size_enable;
    char max_scan_size[32];
    int32_t scan_compress_file;
    int32_t scan_document_file;
    int32_t scan_mail_file;
    int32_t try_to_clean;
    int32_t action;
    int32_t infected_mail_enable;
    int32_t end_scan_mail_enable;
    char last_scan_time[32];
    char last_spend_time[32];
    int32_t last_infected;
    int32_t progress; /**< in percent */
} ANTIVIRUS_JOB;

/** 1 when the antivirus app is switched on, else 0. */
int Is_Antivirus_Enable(void);
/** Switches it on when the decimal number in `text` is not 0. */
int Set_Antivirus_Enable(const char *text);
/** 1 when the second scanner engine is chosen, else 0. */
int Antivirus_Engine(void);
/** Chooses the second engine for 1, the first for any other number. */
int Set_Antivirus_Engine(int engine);
/** 0: this unit has only the first engine. */
int Is_Mcafee_Support(void);
/** What the scanner last recorded: the time of the last scan, of the last infection, and its state. */
int Antivirus_Last_Scan_Time(char *buf, int size);
int Antivirus_Last_Infected_Time(char *buf, int size);
int Antivirus_Status(char *buf, int size);
/** 1 unless the automatic update of the signatures is switched off. */
int Antivirus_Auto_Udpate_DB_Enable(void);
/** Switches the automatic update on when the decimal number in `text` is not 0. */
int Antivirus_Set_Auto_Update_DB_Enable(const char *text);
/** How many times a day the signatures are checked, into a buffer of 8 bytes at least. */
int Antivirus_Auto_Udpate_DB_Check_Times(char *buf);
int Antivirus_Set_Auto_Update_DB_Check_Times(const char *text);
/** 1 when the scan logs are archived, else 0. */
int Antivirus_Archive_Log_Enable(void);
int Antivirus_Set_Archive_Log_Enable(const char *text);
int Antivirus_Archive_Log_Path(char *buf, int size);
int Antivirus_Set_Archive_Log_Path(const char *text);
int Antivirus_Keep_Log_Live(char *buf, int size);
int Antivirus_Set_Keep_Log_Live(const char *text);

/** 1 when the job has a name, else 0. */
int Antivirus_Job_Name(int job, char *buf, int size);
int Antivirus_Job_Status(int job, char *buf, int size);
int Antivirus_Job_Execution_Times(int job, char *buf, int size);
int Antivirus_Job_Scan_All_Dirs(int job, char *buf, int size);
int Antivirus_Job_Scan_Dirs(int job, char *buf, int size);
int Antivirus_Job_Include_All_Files(int job, char *buf, int size);
int Antivirus_Job_Include_Files(int job, char *buf, int size);
int Antivirus_Job_Exclude_Enable(int job, char *buf, int size);
/** The exclusion list, one entry a line; 1, or 0 when it is empty. */
int Antivirus_Job_Exclude_Files_Dirs(int job, char *buf, int size);
/** The exclusion list as stored (entries separated by ';'), allocated for the caller to free; NULL when
 * empty. */
char *Antivirus_Job_Exclude_Files_Dirs_Ex(int job);
int Antivirus_Job_Schedule(int job, char *buf, int size);
int Antivirus_Job_Schedule_Interval(int job, char *buf, int size);
int Antivirus_Job_Schedule_Daily(int job, char *buf, int size);
int Antivirus_Job_Schedule_Weekly(int job, char *buf, int size);
int Antivirus_Job_Max_File_Size_Enable(int job, char *buf, int size);
int Antivirus_Job_Max_File_Size(int job, char *buf, int size);
int Antivirus_Job_Max_Scan_Size_Enable(int job, char *buf, int size);
int Antivirus_Job_Max_Scan_Size(int job, char *buf, int size);
int Antivirus_Job_Scan_Compress_File(int job, char *buf, int size);
int Antivirus_Job_Scan_Document_File(int job, char *buf, int size);
int Antivirus_Job_Scan_Mail_File(int job, char *buf, int size);
int Antivirus_Job_Try_To_Clean(int job, char *buf, int size);
int Antivirus_Job_Action(int job, char *buf, int size);
int Antivirus_Job_Infected_Mail_Enable(int job, char *buf, int size);
int Antivirus_Job_End_Scan_Mail_Enable(int job, char *buf, int size);
/** What the scanner recorded of the job's last run. */
int Antivirus_Job_Last_Scan_Time(int job, char *buf, int size);
int Antivirus_Job_Last_Spend_Time(int job, char *buf, int size);
int Antivirus_Job_Last_Infected(int job, char *buf, int size);

int Antivirus_Set_Job_Name(int job, const char *text);
int Antivirus_Set_Job_Status(int job, const char *text);
int Antivirus_Set_Job_Execution_Times(int job, const char *text);
int Antivirus_Set_Job_Scan_All_Dirs(int job, const char *text);
int Antivirus_Set_Job_Scan_Dirs(int job, const char *text);
int Antivirus_Set_Job_Include_All_Files(int job, const char *text);
int Antivirus_Set_Job_Include_Files(int job, const char *text);
int Antivirus_Set_Job_Exclude_Enable(int job, const char *text);
/** Stores an exclusion list of one entry a line; the caller's line feeds become ';' in its own buffer. */
int Antivirus_Set_Job_Exclude_Files_Dirs(int job, char *text);
int Antivirus_Set_Job_Schedule(int job, const char *text);
/** "N,u": a number and the unit 'd', 'h' or 'm'. -1, with nothing written, for another text. */
int Antivirus_Set_Job_Schedule_Interval(int job, const char *text);
/** "H,M": an hour up to 23 and a minute up to 59. -1, with nothing written, for another text. */
int Antivirus_Set_Job_Schedule_Daily(int job, const char *text);
/** "H,M,D": an hour, a minute and a weekday up to 6. -1, with nothing written, for another text. */
int Antivirus_Set_Job_Schedule_Weekly(int job, const char *text);
int Antivirus_Set_Job_Max_File_Size_Enable(int job, const char *text);
int Antivirus_Set_Job_Max_File_Size(int job, const char *text);
int Antivirus_Set_Job_Max_Scan_Size_Enable(int job, const char *text);
int Antivirus_Set_Job_Max_Scan_Size(int job, const char *text);
int Antivirus_Set_Job_Scan_Compress_File(int job, const char *text);
int Antivirus_Set_Job_Scan_Document_File(int job, const char *text);
int Antivirus_Set_Job_Scan_Mail_File(int job, const char *text);
int Antivirus_Set_Job_Try_To_Clean(int job, const char *text);
int Antivirus_Set_Job_Action(int job, const char *text);
int Antivirus_Set_Job_Infected_Mail_Enable(int job, const char *text);
int Antivirus_Set_Job_End_Scan_Mail_Enable(int job, const char *text);

/**
 * The named jobs in the order of their numbers, each with its scan progress, for `release_jobs_list`; the
 * count receives their number. NULL when `count` is NULL, when the jobs file is missing (the count is then
 * left alone), when there is no job or when memory runs out.
 */
ANTIVIRUS_JOB *Antivirus_Jobs_List(int *count);
/** Frees the `count` jobs of a list and the list. Returns 0. */
int release_jobs_list(ANTIVIRUS_JOB *list, int count);
/** The progress of the job's running scan in percent, 0 to 100; 0 when no scan has counted its files. */
int Antivirus_Show_Progress(int job);
/** The lowest free job number, 0 when all 64 are taken, -1 when the jobs file cannot be read. */
int Antivirus_Get_New_Job_ID(void);
/**
 * The build time of the scanner's signatures, such as "28 Feb 2017 13:57", into `out` of 256 bytes at
 * least. Returns 0, or -1 (`out` untouched) when no signature file or header is found.
 */
int Antivirus_Last_Update_Time(char *out);
/** The time the second engine's signatures were changed, as asctime(3) writes it. 0, or -1. */
int McAfee_Last_Update_Time(char *out, int size);

/** One scan log of `Antivirus_Logs_List`. */
typedef struct ANTIVIRUS_LOG {
    int32_t job_id;
    char job_name[64];
    int32_t run;
    char last_scan_time[32];
    char last_spend_time[32];
    int32_t infected;
} ANTIVIRUS_LOG;

/** One quarantined file of `Antivirus_Quarantined_Files_List`. */
typedef struct ANTIVIRUS_QUARANTINE {
    int32_t job_id;
    char job_name[1024];
    int32_t run;
    char file_name[128]; /**< the file's name, after its last '/' */
    char folder[512];    /**< where it was, up to its last '/' */
    char virus[32];
} ANTIVIRUS_QUARANTINE;

/*
 * The scan logs lie in ".antivirus/log" of the volume that holds the share "Public", one "log.<job>-<run>"
 * for each run of a job (runs count from 1).
 */

/** The time the run's scan began, from its log; "--" for a run below 1. Returns 0, or -1 for a NULL buffer.
 */
int Antivirus_Log_Job_Last_Scan_Time(int job, int run, char *buf, int size);
/**
 * The seconds the run's scan took, into a buffer of 1,024 bytes; "--" for a run below 1 or a log without its
 * summary. Returns 0, or -1 for a NULL buffer.
 */
int Antivirus_Log_Job_Last_Spend_Time(int job, int run, char *buf, ...);
/**
 * The number of infected files the run's scan found, with the line end that follows it in the log, into a
 * buffer of 1,024 bytes; "0" for a run below 1 or a log without its summary. Returns 0, or -1 for a NULL
 * buffer.
 */
int Antivirus_Log_Job_Last_Infected(int job, int run, char *buf, ...);
/** 0 when the run's log exists, -1 otherwise. */
int Antivirus_Log_exist(int job, int run);
/** 0 when the quarantined copy of the file that was at `path` exists, -1 otherwise (also for NULL). */
int Antivirus_Quarantined_File_exist(const char *path);
/** The run's number of quarantined files, and the former path and the virus of file `i` (from 1). */
int Antivirus_Quarantined_Files_Amount(int job, int run, char *buf, int size);
int Antivirus_Quarantined_File(int job, int run, int i, char *buf, int size);
int Antivirus_Quarantined_Virus(int job, int run, int i, char *buf, int size);
/** The length of the root of the external volume that `path` lies on, or 0 for a path on no such volume. */
int _is_external_share(const char *path);
/**
 * The scan logs, newest name first, for the caller to free; the count receives their number. NULL with a
 * count of 0 when there is none; NULL when `count` is NULL or memory runs out.
 */
ANTIVIRUS_LOG *Antivirus_Logs_List(int *count);
/**
 * The quarantined files whose copies are still there, for the caller to free; the count receives their
 * number. NULL when `count` is NULL, the records cannot be read, there is none, or memory runs out.
 */
ANTIVIRUS_QUARANTINE *Antivirus_Quarantined_Files_List(int *count);
/**
 * Sorts `n` jobs, logs or quarantined files in place by a key such as "job_name", "log_last_infected" or
 * "quarantine_virus_name", in the order "ASC" or "DESC". Returns 0, or -ENOENT for an unknown key; an empty
 * key, an `n` of 0 or another order sorts nothing and returns 0.
 */
int antivirus_qsort(void *list, const char *key, const char *order, int n);

OSTRA_END_DECLS
