#pragma once

/*
 * The copy button's older run: whole partitions of the front-port drive copied to or from one share with the
 * system's cp and rsync. Do_Usb_Copy_Button is the body of a thread of the copy-button daemon; it ends the
 * thread with pthread_exit, after detaching it.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** What an older run is asked to do. */
typedef struct OTB_COPY_PARAM_V1 {
    char usb_to_nas_share[512]; /**< the share that receives a copy from the drive */
    char nas_to_usb_share[512]; /**< the share that is copied to the drive */
    int mode;                   /**< 0 into a new dated folder, 1 copy, 2 synchronise */
    int to_usb;                 /**< non-zero copies from the unit to the drive */
} OTB_COPY_PARAM_V1;

/** Copies the first partition (to the drive) or every partition (from it; into "Partition00", ... when there
 * are several), sending a completion message after each good copy and 164 after a failed one. */
void Do_Usb_Copy_Button(OTB_COPY_PARAM_V1 *param);
/** Runs the copy command of a mode, direction and file system with its errors in /tmp/do_usb_copy.log; 0, the
 * command's failing exit status, or -1 for an empty folder. A failure whose last long error line says
 * ": File exists" counts as 0. Copied from the drive, its top folders get mode 0777 throughout. */
int do_usb_copy(int mode, const char *nas_path, const char *usb_path, int to_usb, int volume);
/** 1 when the log's last line of more than 4 characters lacks ": File exists"; 0 when it has it, when no
 * line is that long or when the log cannot be read. */
int _have_error_code(const char *log_path);

OSTRA_END_DECLS
