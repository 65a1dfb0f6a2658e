#pragma once

/*
 * The copy button's runs. The daemon that watches the button starts a thread whose body is
 * Do_Usb_Copy_ButtonV2; Do_Usb_Cancel and Do_OTB_Unmount are thread bodies too. Each body ends its thread
 * with pthread_exit and never returns; the copy run detaches itself.
 */

#include <ostra/backup/usb_copy_settings.h>
#include <ostra/decls.h>
#include <pthread.h>

OSTRA_BEGIN_DECLS

/** What a copy run is asked to do. */
typedef struct OTB_COPY_PARAM {
    int direction; /**< USB_COPY_TO_NAS, or any other value for a copy to the drive */
    int mode;      /**< 0 into a new dated folder, 1 copy, 2 synchronise */
} OTB_COPY_PARAM;

/** Runs every job of the direction, one after the other, with a scanner process that counts what they copy.
 * The first job that fails ends the run; "copy finished" then stays -1, else it becomes 0. */
void Do_Usb_Copy_ButtonV2(OTB_COPY_PARAM *param);
/** The scanner's walk over the sources of `total` jobs (at most 9); the last walk's result, or -1. */
int scan_otb_all_job_file(int direction, USB_MOUNT_SHARE *list, USB_COPY_JOB *jobs, int total);
/** Cancels the copy thread and waits for it, stops the older run's copy program and clears the flags. A
 * cancelled run sends no completion message. */
void Do_Usb_Cancel(pthread_t *thread);
/** Stops the older run's copy program: for "copy type" 0 and 1 every "cp" (the kill's wait status), for 2 the
 * rsync of /var/run/rsync-usbcopy.pid (the kill's result). -1 for another type, a missing pid file or a
 * stored number below 1. */
int Stop_Usb_Copying(void);
/** Removes every recorded front-port partition and reports whether all of them went (174) or not (175). */
void Do_OTB_Unmount(void);

OSTRA_END_DECLS
