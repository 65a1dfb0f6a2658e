#pragma once

/*
 * Status files through which long tasks report to the user interface: /tmp/z_status/<name>, one per task.
 * Every function refuses a NULL record and a name that is empty, ".", "..", holds "/" or "]", or is too
 * long, with -1 (Is_ZUI_Status_File_Exist with 0), and then touches nothing.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

typedef struct ZUI_STATUS_INFO {
    long long uptime; /**< seconds since boot when the task was initialised */
    int status;
    int progress;
    char token[7]; /**< six random characters chosen at initialisation */
    int err_code;  /**< 0 for none */
} ZUI_STATUS_INFO;

/** Fills the record from the task's file; 0, or -1 with the record untouched when it cannot be read. */
int Get_ZUI_Status_Info(ZUI_STATUS_INFO *info, const char *name);
/** Stores the whole record in the task's file; 0 or -1. */
int Set_ZUI_Status_Info(const ZUI_STATUS_INFO *info, const char *name);
/** 1 when the task has a file, else 0. */
int Is_ZUI_Status_File_Exist(const char *name);
/** Creates the task's file empty unless it exists; 0 or -1. */
int Create_ZUI_Status_File(const char *name);
/** Creates the file when needed and stores the uptime, a fresh token and zeros; 0 or -1. */
int Init_ZUI_Status_Info(const char *name);
/** Change one value of an existing file; 0, or -1 (also when the task has no file). */
int Update_ZUI_Status_Status(int value, const char *name);
int Update_ZUI_Status_Progress(int value, const char *name);
int Update_ZUI_Status_Err_Code(int value, const char *name);
/** 0 when the task has no file afterwards, also when it had none; -1 when it cannot be removed. */
int Remove_ZUI_Status_File(const char *name);

OSTRA_END_DECLS
