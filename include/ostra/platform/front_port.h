#pragma once

/* The external volumes of the front USB port and of the memory-card slot, and their devices. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

enum { EXTERNAL_VOL_LIST_SIZE = 32 };

/** One partition of an external drive, as the storage manager records it. */
typedef struct EXTERNAL_VOL_CONF {
    char reserved1[12];
    unsigned int device; /**< the enclosure in the high 16 bits and the port in the low 16 */
    int partition;       /**< the partition's number */
    int volume;          /**< the volume's number */
    char reserved2[33];
    char share_name[32]; /**< the SMB share of the partition */
    char reserved3[107];
} EXTERNAL_VOL_CONF;

/** Fill up to 32 records (6,272 bytes) and return their number. */
int External_Vol_Get_Front_USB_Conf_List(EXTERNAL_VOL_CONF *list);
int External_Vol_Get_MMC_Conf_List(EXTERNAL_VOL_CONF *list);
/** The system name of the drive at an enclosure and port, such as "sdz"; 0, or -1 when there is none. */
int PD_Get_Sys_Name(int enclosure, int port, char *name, int size);
/** The folder where a partition of a drive is mounted, below /share/external; 0, or -1. */
int Blk_Dev_Generate_Mount_Point(const char *name, int partition, char *mount_point, int size, int flags);

/** 1 when the share lies on an external volume, else 0 (also for NULL). */
int External_Vol_Is_External_Share(const char *share);
/** Hands out the folders that a copy to the front-port drive passes over: a malloc'd array of 512-byte paths
 * and their number (NULL and 0 when there are none); 0, or -1 for a NULL argument. */
int Get_Ignore_Copyed_List(char (**list)[512], int *count);
/** Releases such an array and sets the number to 0; 0. */
int Free_Ignore_Copyed_List(char (*list)[512], int *count);
/** Unmounts and forgets an external volume; 0, or negative when it is not recorded or cannot be removed. */
int NAS_External_Disk_Remove(int volume);

OSTRA_END_DECLS
