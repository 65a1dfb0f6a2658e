#pragma once

/*
 * The real-time replication service: its client jobs, one section each in /etc/config/vorl.conf named after
 * the job, and its server side, the rsync daemon, whose modules are the sections of /etc/rsyncd.conf, each
 * with "path" and "hosts allow". The daemon's file starts with a global block, written once when the file is
 * made. Job and module names are section headers: one with "[" or "]" (or, for a module, a trailing
 * backslash) is refused, and so is a value with a line break or, in the daemon's file, a trailing backslash.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Results of this family besides 0 and -1 (a NULL argument, or a failed read or write). */
enum { VORL_JOB_EXISTS = -1010, VORL_NEW_NAME_EXISTS = -1011, VORL_MODULE_EXISTS = -1021 };

typedef struct VORL_JOB {
    int job_id; /**< -1: not to be written */
    int job_enable;
    char job_name[32]; /**< the section */
    char local_share_name[65];
    char local_dir_name[1024];
    char local_path[1024];
    char remote_server_ip[16];
    int remote_server_port;
    char remote_share_name[65];
    char remote_dir_name[1024];
} VORL_JOB;

typedef struct VORL_SHARE {
    char name[65];
    char comment[129]; /**< the comment of the SMB share of that name */
    char path[1024];
    char hosts_allow[78];
} VORL_SHARE;

/** One section name of a listing. */
typedef struct VORL_SECTION_NAME {
    char name[72];
} VORL_SECTION_NAME;

/** The models on which the service is switched on at its first start, ended by NULL. */
extern const char *VORL_Models[];
/** The rsync client that lists a remote server's modules; an embedding program may change it. */
extern char RSYNC_CMD[256];

/** The number of sections of the file, matched in any letter case, with their names (at most 64
 * characters) sorted by byte value in an array for the caller to free (NULL for none); -1 for NULL. */
int get_vorl_section_List(const char *path, VORL_SECTION_NAME **names);
/** The number of jobs, also stored in `count`; when `jobs` is given and `*count` is not negative, the array
 * is filled in section-name order: with as many jobs as `*count` says it holds, or with all of them for 0. A
 * key that is absent leaves a text as it was. */
int get_all_vorlc_jobs(VORL_JOB *jobs, int *count);
/** The number of jobs, with a zeroed array of that many plus one for the caller to free (NULL for none);
 * -1 on failure. */
int get_vorl_jobs(VORL_JOB **jobs);
/** Adds a job numbered by the count of jobs before it; 0, -1, or VORL_JOB_EXISTS. */
int add_vorlc_job(VORL_JOB *job);
/** Replaces the job `old` by `job`, which takes its number; 0, -1, or VORL_NEW_NAME_EXISTS. The old section
 * goes only once the new one is written. */
int ren_vorlc_job(VORL_JOB *job, const VORL_JOB *old);
/** Writes every job whose number is not -1, and extends each one's local_path in the array by its
 * local_dir_name; 0, or -1 for NULL, a count of 0, or a failed write. */
int write_vorl_jobs(VORL_JOB *jobs, int count);
/** Removes a job; 0, or -1. */
int del_vorlc_job(const char *name);
/** Makes the file, empty, when it is missing; 0. */
int chk_vorlc_conf_exist(const char *path);
/** Prints a job for a web page, one field a line; nothing for NULL. */
void DEBUG_vorl(const VORL_JOB *job);

/** Makes the daemon's file with its global block when it is missing; 0. */
int chk_vorls_conf_exist(const char *path);
/** Adds a module for the SMB share of its name, in the share's folder (empty when there is none), which the
 * record receives; 0, -1, or VORL_MODULE_EXISTS. */
int add_vorls_job(VORL_SHARE *module);
/** Sets the module's "hosts allow" to the record's; 0, or -1. */
int ren_vorls_job(const VORL_SHARE *module, const char *name);
/** Removes a module; 0, or -1. */
int del_vorls_job(const char *name);
/** The number of modules, with an array for the caller to free (NULL for none); -1 on failure. */
int get_vorl_server_shares(VORL_SHARE **modules);

/** 1 when "Support", respectively "Enable", of section "VORL" is "True" in any letter case, else 0. */
int is_vorl_support(void);
int is_vorl_enabled(void);
/** 1 when the service was set up before; 2 when this model carries it and it has been set up now (off, on
 * port 873); else 0. */
int init_vorl_system(void);
/** The exit status of the rsync daemon's script. */
int start_rsyncd(void);
int stop_rsyncd(void);
/** 1 when another process runs the program (named by its path or by its name), else 0. */
int exist_another_instance(const char *program);
/** The modules of a remote server (a name or IPv4 address) that a dry run can enter, as for
 * rsync_get_remote_server_share_list; -1 when the listing failed, or the server name begins with "-" or
 * holds ":", "/" or "[". */
int vorl_get_remote_server_share_list(const char *server, int port, char ***modules);

OSTRA_END_DECLS
