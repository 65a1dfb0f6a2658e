#pragma once

/*
 * Running a remote-backup job: the remote share is reached over FTP, SMB or NFS, the job's direction is
 * copied with the system's copy programs, and the start and the outcome go to the event log. Passwords reach
 * the programs through files readable by root alone, never on a command line:
 *   - the FTP login test and download: "--user=<user> --pass-file=<file>", the file holding the password;
 *   - the FTP upload: "-u <user> -f <file>", a login file of "host", "user" and "pass" lines, which also
 * names the server;
 *   - the SMB mount: "credentials=<file>" among the mount options, the file holding "password=<password>".
 * A server or user name that begins with "-", and an SMB user name with a ",", is refused with
 * BACKUP_AUTH_FAILED before anything runs.
 */

#include <ostra/backup/backup_jobs.h>

OSTRA_BEGIN_DECLS

/** Result codes of a run; each is stored as the job's status, but success is stored as 2. */
enum {
    BACKUP_OK = 0,
    BACKUP_AUTH_FAILED = 5,       /**< the FTP login test or the mount failed */
    BACKUP_NO_MOUNT_POINT = 6,    /**< the mount point could not be made */
    BACKUP_COPY_FAILED = 7,       /**< a copy step failed */
    BACKUP_NO_LOCAL_FOLDER = 10,  /**< the local share is missing, or the copy found no local folder */
    BACKUP_NO_REMOTE_FOLDER = 11, /**< the copy found no remote folder */
};

/** The programs that every run reads as it builds a command; an embedding program may change them. */
extern char nfsmount[256];
extern char nfsumount[256];
extern char cifsmount[256];
extern char cifsumount[256];
extern char backupcopy[256];
extern char ftpauth[256];
extern char ftpput[256];
extern char ftpget[256];
/** The shell text for discarded output; the commands discard their output whatever it holds. */
extern char DEVNULL[64];

/** Runs the job and stores its outcome: a result code above, 0 for NULL. The record gets its finish time,
 * and status 2 on success. */
int Backup_Now(BACKUP_SCHEDULE *job);
/** One run over that protocol; a result code. */
int backup_via_ftp(BACKUP_SCHEDULE *job);
int backup_via_cifs(BACKUP_SCHEDULE *job);
int backup_via_nfs(BACKUP_SCHEDULE *job);
/** The copy step from or to `mount_point` (NULL for FTP) on `server`; a result code. */
int backup_copy(BACKUP_SCHEDULE *job, const char *mount_point, const char *server);
/** 1 with the share's folder in the buffer when the share exists and lies below "/share/", else 0. */
int BACKUP_Get_Volume_Path(char *buffer, int size, const char *share);
/** Makes sure a folder exists with mode 0777, whatever the file-creation mask; 0, or -1. */
int create_dir(const char *path);

OSTRA_END_DECLS
