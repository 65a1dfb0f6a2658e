#pragma once

/*
 * The camera import: new photos and videos of a camera (through MTP) or of a front-port drive copied into a
 * new dated folder below "SmartImport" of one share. Each device keeps an empty marker file named by the time
 * of the newest file imported from it, beside a file of the same name on the unit, so that the next import
 * takes only newer files. The import shares the copy button's flags, counters and progress files.
 */

#include <ostra/backup/usb_copy_settings.h>
#include <ostra/decls.h>
#include <time.h>

OSTRA_BEGIN_DECLS

/** A camera as "/usr/bin/mtpCtl --list" describes it. */
typedef struct MTP_DEVICE {
    char product[256];
    int mounted; /**< 1 when its status said "mounted" */
    char manufacturer[64];
    char idVendor[16];
    char idProduct[16];
    char devpath[256];
    char serial[64];
    char mountpath[512];      /**< where its storage is mounted */
    char dcimpath[512];       /**< its picture folder */
    char timestamp_path[512]; /**< the folder that holds its marker file */
} MTP_DEVICE;

/** The cameras, or with `all` 0 only the mounted ones, one record for each of the picture folders that a
 * camera's ':'-separated dcimpath names: a malloc'd array for Free_MTP_USB_List, with its length in `count`.
 * NULL with 0 when there is none or the tool cannot be run, NULL with -1 when memory runs out. */
MTP_DEVICE *Get_MTP_USB_Device_List(int *count, int all);
/** Releases such an array; 0. */
int Free_MTP_USB_List(MTP_DEVICE *list);

/** The switches: 1 or 0 (the import off, by the button on, by default). The setters store a value of 1 or
 * more as on and return the writer's result (non-zero when written). */
int Is_Camera_Import_Enabled(void);
int Enable_Camera_Import(int on);
int Is_Camera_Import_By_Button_Enable(void);
int Enable_Camera_Import_By_Button(int on);
/** Stores the target share (and folder), cut to 1,024 characters; the writer's result, 0 for NULL. */
int Set_Camera_Import_Save_Path(const char *path);
/** Copies the target (the unit's multimedia share by default) into `out`; 0 when it names a folder below
 * /share, else -1. */
int Get_Camera_Import_Save_Path(char *out, unsigned int size);
/** The same, for the import. */
int _get_save_path(char *out, int size);

/** Imports from the cameras (mode 2), the drives (mode 1), or the cameras and else the drives (any other
 * mode). -1 switched off, -2 another import runs, -3 no device, -4 no target; else 0, with the copy's own
 * result in the event log and in "copy finished". Runs to its end in the calling process. */
int Do_Camera_Import(int mode);
/** 1 while the copy button's lock flag is set or the lock file names a running "camera_import"; else 0. */
int Is_Camera_Import_Lock(void);
/** Take and give back the lock (lock file, copy flags, front panel); 0. */
int Do_Camera_Import_Lock(void);
int Do_Camera_Import_unLock(void);
/** Kills the importing process named by the lock file, when it still runs as the import, and gives back its
 * lock: the kill's result, or 0 when no running import is recorded. */
int Stop_Camera_Import(void);
/** The unit's marker folder into `out`, made when missing; 0, or -1 (and `out` emptied) without a target. */
int Get_Camera_Import_Flag_Path(char *out, int size);
/** Makes a marker named by the newest imported time (or now) in the unit's marker folder and puts its name in
 * `name_out`; 0 or -1. */
int Create_Camera_Import_Flag(char *name_out, int size);
/** The time of the marker that both the device's `root` and the unit have, with its name in `name_out`; 0
 * when there is none. */
unsigned long Scan_Devic_Have_Flag(const char *root, char *name_out, int size);
/** Removes every recorded front-port partition; the first failing removal's result (after message 175), or 0.
 */
int Do_Front_USB_Unmount(void);

/** The import's walks: copy into, or count for, the one folder `dst` every importable file newer than `since`
 * (by modification time with `use_mtime`, else by status-change time). 0, -1 for an empty path, -ENOENT,
 * -ENOMEM, or -EINTR when the target is full. */
int scan_and_copy_file(const char *src, const char *dst, unsigned long since, int use_mtime);
int _camera_scan_file(const char *dir, unsigned long since, int use_mtime);
/** The scanner's walk over every device; the last walk's result, or -1. Releases the camera list. */
int scan_camera_all_file(int mode, MTP_DEVICE *cameras, int camera_count, USB_MOUNT_SHARE *devices);
/** 1 for an image, 2 for a RAW image, 3 for a video name (by the text after its last '.'), else 0. */
int is_camera_copy_file(const char *name);
/** The first free name for `name` in `dir`: dir/name, else dir/base(1).ext, (2), ...; 0, or -1. */
int _check_new_filename(const char *name, const char *dir, char *out, int size);
/** Copies a file as the copy engine does, without its message. */
int _camera_copy_file(const char *src, const char *dst);
/** `t` in local time by strftime's `format`, in a buffer of the calling thread. */
char *_change_fmttime(time_t t, const char *format);

OSTRA_END_DECLS
