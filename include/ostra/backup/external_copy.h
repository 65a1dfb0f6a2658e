#pragma once

/*
 * The external-drive copy: one job in section "BACKUPUSB" of /etc/config/hdcopyusb.conf that copies shares
 * to a USB or eSATA drive, on request or weekly, plainly or as a synchronisation that also deletes what the
 * drive holds beyond them; its progress in /tmp/hdcopyusb_process_log; and the queries that show the
 * external disks.
 */

#include <ostra/decls.h>
#include <ostra/platform/external_disks.h>
#include <stdio.h>

OSTRA_BEGIN_DECLS

/** The job. */
typedef struct HDCOPYUSB_CONF {
    int Mode;              /**< 0 off, 1 on request, 2 scheduled */
    int sharenum;          /**< the number of shares */
    char sharepath[66560]; /**< the shares' names joined by ";" */
    char remotename[65]; /**< "USBDisk<n>", "eSATADisk<n>", or the forms "USB_Disk..." and "eSATA_Disk_..." */
    char week[35];       /**< the days of a scheduled copy, 0 (Sunday) to 6, joined by ";" */
    int t_hour;
    int t_min;
    int bdelete;     /**< 1 synchronises, deleting what the drive holds beyond the shares */
    int bSparse;     /**< 1 copies sparse files as such */
    int last_Status; /**< 1 completed, 2 failed or nothing to copy, 4 stopped, 5 no drive, 7 unusable */
    long last_start_time;
    long last_end_time;
} HDCOPYUSB_CONF;

/** What do_hdcopyus_fun and the last status tell. */
enum {
    HDCOPYUSB_OFF = 0,
    HDCOPYUSB_COMPLETED = 1,
    HDCOPYUSB_FAILED = 2,
    HDCOPYUSB_OTHER_MODE = 3,
    HDCOPYUSB_STOPPED = 4,
    HDCOPYUSB_NO_TARGET = 5,
    HDCOPYUSB_RUNNING = 6,
    HDCOPYUSB_UNUSABLE_TARGET = 7,
};

/** The result of the last write of the job: 0 or -1. */
extern int ret_of_settingresult;

/** Totals of the shares being copied, the counters that go down from them (hdusb_size: the bytes still to
 * copy), and the last percentage written to the progress file. One copy per process at a time. */
extern long long hdusb_total_file_count, hdusb_total_dir_count, hdusb_total_size;
extern long long hdusb_file_count, hdusb_dir_count, hdusb_size;
extern float hdusb_last;
/** The target's file-system code (initially 11); on 7 and 8 owners are copied and "lost+found" is kept. */
extern int usb_file_system;
/** While non-zero (initially 1), diagnostic lines go to debug_fp, or to standard error when it is NULL. */
extern int debug;
extern FILE *debug_fp;

/** Fills the job from its file, with the defaults for what is missing; returns its last finished time. */
long hdcopyusb_Get_Conf(HDCOPYUSB_CONF *conf);
/** Writes the job and its crontab lines (one for each day of a scheduled job); 0, or -1 when the job could
 * not be written (also in ret_of_settingresult); the crontab lines are written either way. */
int hdcopyusb_write_Conf(const HDCOPYUSB_CONF *conf);
/**
 * Runs the job when it is in `mode`: 1 completed; 0 when the job is off; 3 when it is in another mode; 6 when
 * a copy runs; 2 when it failed or had nothing to copy, 5 when the drive is missing, 7 when the drive is the
 * mirror disk or has no size (each also stored as the last status).
 */
int do_hdcopyus_fun(int mode);
/** Stops a running copy: 4 when one was stopped, 0 when none ran. */
int stop_hdcopyus_runing(void);
/** Writes the progress text (257 bytes hold it) into `buffer`, in synchronise mode as the percentage of all
 * shares; 1, or -1 when there is no progress. */
int get_now_copy_status(char *buffer);
/** Appends the job's fields to the file /debug. */
void DEBUG_hdcopyusb_conf(const HDCOPYUSB_CONF *conf);
/** Fills a job with test values; 0, or -1 for NULL. */
int DEBUG_hdcopyusb_conf_reset(HDCOPYUSB_CONF *conf);

/** The n-th disk (from 1) of a kind in a list, the first record passed over for kind 1; NULL when none. */
DISK_INFO *Get_Selected_Disk(DISK_INFO *list, int n, int kind);
/** The number of disks of a kind, not counting the first record of kind 1. */
int Count_Disk_By_Type(DISK_INFO *list, int kind);
/** A disk's status, with the disk mirror's state in place of it when the disk is the mirror's. */
int Get_USB_ESATA_Status(const DISK_INFO *disk);
/**
 * Writes a drive's sizes as "<total> / <free>" (64 bytes hold it), or "--": 1 with the sizes of a ready disk,
 * 2 with those of another or "--" while the mirror is built, 0 with "--" for a drive that is not mapped.
 */
int Get_External_Disk_Size(char *text, const char *drive);
/** The mirror disk's device of the settings into 257 bytes; 1 when there is one, else 0. */
int Get_ZRaid1_Disk(char *buffer);

OSTRA_END_DECLS
