#pragma once

/* The disks that the storage manager knows, the external ones among them, and the disk mirror (ZRAID1). */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

enum { DISK_KIND_INTERNAL = 1, DISK_KIND_EXTERNAL = 2 };

/** One disk of the storage manager's list. */
typedef struct DISK_INFO {
    char name[32];   /**< the device, such as "sdj" */
    int file_system; /**< the file-system code; 7 and 8 keep owners */
    long long size1; /**< the free size in megabytes */
    long long size2; /**< the total size in megabytes */
    int kind;        /**< DISK_KIND_ */
    int status;      /**< 0 ready */
    struct DISK_INFO *next;
} DISK_INFO;

/** The disks in a list for Free_Disk_Info_List; NULL when there are none. */
DISK_INFO *Get_Disk_Info_From_Config(void);
void Free_Disk_Info_List(DISK_INFO *list);
/** The bytes of the file system of `path`, 0 when it cannot be asked. */
long long Get_Total_Disk_Size(const char *path);
/** 1 when the disk carries the maker's mark, else 0. */
int Have_Zavo_Flag(const char *device);

/** 1 while the disk mirror runs, else 0. */
int Is_ZRAID1_running(void);
/** The mirror disk's device; 0, or -1 when there is none. */
int Get_ZRAID1_Device_Name(char *buffer, int size);
/** Sets the mirror disk's device; an empty name clears it. 0, or -1. */
int Set_ZRAID1_Device_Name(const char *name);
/** 1 when the mirror disk is to be formatted, else 0. */
int Get_ZRAID1_Sata_Format(void);
/** The mirror disk's state: 0 ready, 1 and 2 while it is built, negative on failure. */
int Get_ZRAID1_Disk_Status(void);

OSTRA_END_DECLS
