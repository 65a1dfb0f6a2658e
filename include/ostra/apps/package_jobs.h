#pragma once

/* The package manager's queue of install, update and download jobs, its lock, and the app catalogue. */

#include <ostra/decls.h>
#include <stdint.h>

OSTRA_BEGIN_DECLS

/** A node of an app's dependency list in the store's catalogue; the data is the caller's. */
typedef struct ZPKG_DEPENDENCY {
    char data[264];
    struct ZPKG_DEPENDENCY *next;
} ZPKG_DEPENDENCY;

/** A platform of an app in the store's catalogue, with its dependencies and three child platforms. */
typedef struct ZPKG_PLATFORM {
    char data[1064];
    ZPKG_DEPENDENCY *dependencies;
    struct ZPKG_PLATFORM *children[3];
} ZPKG_PLATFORM;

/** An app of the store's catalogue. */
typedef struct ZPKG_ITEM {
    char data[680];
    ZPKG_DEPENDENCY *dependencies;
    ZPKG_PLATFORM *platform;
    struct ZPKG_ITEM *next;
} ZPKG_ITEM;

/** One job of the queue: a section of "/etc/config/zpkg_job.conf", named `name`. */
typedef struct ZPKG_JOB {
    char name[256];
    char store[64];
    char lang[32];
    char filepath[1024];
    char unzip_filepath[1024];
    char destpath[1024];
    int32_t policy;
    int32_t priority;
    char reserved1[8];
    int32_t sub_option;
    char reserved2[12];
    struct ZPKG_JOB *next;
    char display_name[256];
    char internal_name[256];
    char version[32];
    char category[32];
    char class_name[32]; /**< the key "class" */
    char url[1024];
    char reserved3[40];
    ZPKG_DEPENDENCY *dependencies; /**< owned by the record */
    int32_t opcode;                /**< 6 asks to cancel another job */
    int32_t saved_opcode;          /**< the opcode before a cancel request was folded in */
    int32_t type;
    int32_t stcode; /**< the job's state */
    int32_t install_status;
    int32_t download_status;
    int32_t Install_Percentage;
    int32_t is_update;
    int32_t reserved4[2];
    char download_percentage[32];
    char reserved5[1024];
    char reserved6[1024];
    char reserved7[64];
    char reserved8[66];
    char reserved9[454];
    struct ZPKG_JOB *sub_jobs; /**< owned by the record */
} ZPKG_JOB;

/** The content of a package lock file, in the host's byte order. */
typedef struct ZPKGD_LOCK_RECORD {
    int32_t pid;
    uint8_t tag;
    uint8_t padding[3]; /**< written as zero */
    int32_t time;       /**< seconds since the epoch when the lock was taken */
} ZPKGD_LOCK_RECORD;

/** Clears the record and marks its codes unknown (-1); returns 0, also for NULL. */
int Init_ZPKG_Job(ZPKG_JOB *job);
/** Fills the record from the queue's section that its name names; 0, or -1 for NULL or a name without end. */
int Load_ZPKG_Job_Entry(ZPKG_JOB *job);
/**
 * Reads the whole queue into a new list, in reverse file order, after letting the package tool refresh it
 * when `refresh` is 1. Returns the number of jobs, or -1 when the queue cannot be read.
 */
int Get_ZPKG_Job_List_Ex(ZPKG_JOB **list, int refresh);
/** Get_ZPKG_Job_List_Ex(list, 1). */
int Get_ZPKG_Job_List(ZPKG_JOB **list);
/**
 * Folds each cancel request into the job it cancels, which then has opcode 6 and its former one saved, and
 * frees the request. Returns the number of jobs left (0 for NULL or an empty list).
 */
int ZPKG_Migrate_Canceling_Job(ZPKG_JOB **list);
/**
 * Removes a job from the queue under the package lock, unless it is running and `force` is not 1.
 * Returns 1 when it is gone, 0 when it is kept, the lock was not taken or the removal failed.
 */
int Remove_ZPKG_Job_Conf(const char *name, int force);
/** Free a job with its dependencies and sub-jobs, or a whole list; return 0. */
int Free_ZPKG(ZPKG_JOB *job);
int Free_ZPKG_Job_List(ZPKG_JOB *list);
/** Free catalogue trees, NULL allowed; return 0. */
int Free_ZPKG_Item(ZPKG_ITEM *item);
int Free_ZPKG_Platform(ZPKG_PLATFORM *platform);
int Free_ZPKG_Dependency(ZPKG_DEPENDENCY *dependency);
/** Stores the update policy; the profile writer's result, non-zero on success. */
int Set_ZPKG_Update_Policy(int policy);
/** The update policy (0 unless set). */
int Get_ZPKG_Update_Policy(void);
/**
 * Takes the lock file `path` (the queue's is "/var/lock/zpkgd.lck"), breaking one that its holder left
 * behind; waits about 3 seconds at most. Returns 1 when taken, else 0.
 */
int zpkgd_File_Lock(const char *path, int tag);
/** Removes the lock file; returns 1 (0 for NULL). */
int zpkgd_File_Unlock(const char *path);

OSTRA_END_DECLS
