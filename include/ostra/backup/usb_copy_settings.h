#pragma once

/*
 * What the front-panel copy button (the USB one-touch copy) shares: its settings in section "usb copy" of the
 * main configuration file, its run-time flags in /var/otb.status, its jobs in /etc/config/usb_share.conf
 * (section "internal" for copies from the USB drive to the NAS, "external" for the other way), the mounted
 * front-port partitions, and the progress files /tmp/otb_scan_status and /tmp/otb_copy_status.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

enum { USB_COPY_TO_NAS = 1, USB_COPY_TO_USB = 2 };
enum { USB_COPY_MAX_JOBS = 9, USB_COPY_PATH_SIZE = 512, USB_MOUNT_MAX = 16 };

/** One job of a run. */
typedef struct USB_COPY_JOB {
    int direction; /**< USB_COPY_TO_NAS or USB_COPY_TO_USB */
    int mode;      /**< 0 into a new dated folder, 1 copy passing over unchanged files, 2 synchronise */
    int total;     /**< the number of jobs of the run */
    int usb_index; /**< the front-port partition of the job's USB path */
    int reserved;
    char src[USB_COPY_PATH_SIZE];
    char dest[USB_COPY_PATH_SIZE];
} USB_COPY_JOB;

/** The mounted partitions of the front port and the card slot; index k of each array is one partition. */
typedef struct USB_MOUNT_SHARE {
    char share_name[64][32];
    char mount_name[USB_MOUNT_MAX][32]; /**< the folder below /share/external */
    int volume[USB_MOUNT_MAX];
    int count;
} USB_MOUNT_SHARE;

/*
 * The settings. The text getters return the number that the first 31 characters begin with (0 for another
 * text); Get_Usb_Internal and Get_Usb_External copy the share name into 512 bytes, the unit's Public share
 * by default. The setters return the profile writer's result (non-zero when written); Set_Usb_Copy_Avail
 * returns 0; the alert mask is kept within 0..119, the beep and the unmount switch within 0..1.
 */
int Get_Usb_Copy_Avail(void);
int Set_Usb_Copy_Avail(int value);
int Get_Usb_Internal(char *out);
int Set_Usb_Internal(const char *share);
int Get_Usb_External(char *out);
int Set_Usb_External(const char *share);
int Get_Usb_Copy_Type(void);
int Set_Usb_Copy_Type(int value);
int Get_Usb_Copy_Func(void);
int Set_Usb_Copy_Func(int value);
int Set_Old_Usb_Copy_Func(int value);
int Get_Usb_Handle_Sparse(void);
int Set_Usb_Handle_Sparse(int value);
int Get_OTB_V2(void);
int Set_OTB_V2(int value);
int Get_Usb_MultiDisk(void);
int Set_Usb_MultiDisk(int value);
int Get_Usb_Unmount_Usb_5s(void);
int Set_Usb_Unmount_Usb_5s(int value);
int Get_Usb_Alert(void);
int Set_Usb_Alert(int value);
int Get_Usb_Beep(void);
int Set_Usb_Beep(int value);
int Get_Usb_FileSystem(void);
int Set_Usb_FileSystem(int value);
/** The alert mask's mail (0x44), SMS (0x22) and instant-message (0x11) bits. */
int get_otb_email_level(void);
int get_otb_sms_level(void);
int get_otb_IM_level(void);

/*
 * The run-time flags: getters return the stored number (0 by default); setters make the file when it is
 * missing and return the writer's result. Is_Usb_Copying returns 0 only for a stored "FALSE", so 1 for both
 * "0" and "1" and for a missing file, as callers expect.
 */
int Get_Usb_Copying(void);
int Is_Usb_Copying(void);
int Set_Usb_Copying(int value);
int Get_Usb_Copy_Finished(void);
int Set_Usb_Copy_Finished(int value);
int Get_Usb_Lock_Flag(void);
int Set_Usb_Lock_Flag(int value);
int Get_Usb_Unmount(void);
int Set_Usb_Unmount(int value);

/** The number of jobs of a direction (1 "internal", any other "external"). */
int Get_Usb_Total(int direction);
/** Stores the number of jobs, kept within 0..9; the writer's result. */
int Set_Usb_Total(int direction, int n);
/** Copy job n's source or destination into a zeroed 512-byte buffer, without a NUL; the value's length. */
int Get_Usb_Src_Path(int direction, char *out, int n);
int Get_Usb_Dest_Path(int direction, char *out, int n);
/** Store job n's source, or its destination cut to 511 characters; the writer's result. */
int Set_Usb_Src_Path(int direction, const char *value, int n);
int Set_Usb_Dest_Path(int direction, const char *value, int n);

/** Fills the record with the mounted front-port and card-slot partitions; 0. */
int Get_USB_Mount_Share(USB_MOUNT_SHARE *rec);
/** The file-system code of a volume, or -1 when it is unknown. */
int get_volume_fs_type(int volume);
/** The front-port partition of a USB job path: 1 for "/FrontUSB" and "/FrontUSB/...", n for
 * "/FrontUSB<n>...", 0 when what follows is not a number, -1 for another path. */
int parse_front_usb_index(const char *path);
/** Writes a path's first component into a zeroed buffer, without a NUL, and returns 1; 0 for a path that does
 * not begin with "/". */
int get_home_path_name(char *out, const char *path);
/** 1 when something is mounted exactly at `dir`, else 0. */
int is_mounted(const char *dir);

/** Makes both progress files empty; 0, or -1. */
int create_otb_status_tmp(void);
/** Removes both progress files; 0. */
int remove_otb_status_tmp(void);
/** The share of the bytes copied, 0 to 100, into `percent` (0 until the scanner has counted); 0, or -1 for
 * NULL. */
int Get_USB_Copy_Progress(unsigned int *percent);

OSTRA_END_DECLS
