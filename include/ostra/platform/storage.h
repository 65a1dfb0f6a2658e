#pragma once

/*
 * The storage manager's view of volumes and drives for event texts: the description of a volume, the
 * unclean-file-system state and the names of drives in the log.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

enum { LOG_VOLUME_LIST_SIZE = 3072 };

/** What the storage manager tells the event log of a volume. Lists are used up to their counts. */
typedef struct LOG_VOLUME_INFO {
    int volume;     /**< the volume's number */
    char name[68];  /**< its name, NUL-terminated; may be empty */
    int raid_level; /**< its RAID level code */
    int drives[LOG_VOLUME_LIST_SIZE];
    int drive_count; /**< used entries of `drives` */
    int status;      /**< the storage manager's state code */
} LOG_VOLUME_INFO;

/** The same, with the volume's spare drives. */
typedef struct LOG_VOLUME_INFO_EX {
    int volume;
    char name[68];
    int raid_level;
    int drives[LOG_VOLUME_LIST_SIZE];
    int drive_count;
    int status;
    int spares[LOG_VOLUME_LIST_SIZE];
    int spare_count; /**< used entries of `spares` */
} LOG_VOLUME_INFO_EX;

/**
 * Writes the description of a volume that begins its event texts, such as "[Volume 1, DataVol]", into
 * `buffer` (512 bytes hold any of them). Returns 0, or -1 for a NULL argument.
 */
int Get_Volume_Message2(const LOG_VOLUME_INFO *volume, char *buffer, int size);
int Get_Volume_Message_Ex2(const LOG_VOLUME_INFO_EX *volume, char *buffer, int size);

/** Non-zero when the storage manager is told not to report volumes whose file system is not clean. */
int LM_Is_Vol_Unclean_Skipped(void);
/** Marks a volume's file system as not clean (`unclean` 1) or clean (0); 0, or -1. */
int NAS_Volume_Set_Unclean(int volume, int unclean);

/** The name of a drive in the log, such as "Drive 3" or "Enclosure 1 Drive 3"; 0, or -1. */
int PD_Get_Log_Name(int enclosure, int port, char *buffer, int size);

/** The name of partition `partition` of disk `disk` (1 the first), such as "sda1", into 32 bytes; 0, or -1.
 */
int Get_Partition_Name(int disk, int partition, char *name);
/** The mount point of a partition by its name, into 50 bytes; 0 when it is mounted, else -1. */
int Get_Mount_Point(const char *name, char *mount_point);
/** 0 when the disk holds this unit's hidden configuration file, else -1. */
int Verify_Hidden_Conf_File(int disk);
/** Non-zero when the data disk `disk` (1 the first) is ready for use. */
int Is_HD_Ready(int disk);

/** Copies the text that the storage manager puts before its messages, such as "Storage & Snapshots"; its
 *  length, or -1 when there is no buffer. */
int Get_Storage_Log_Prefix(char *prefix, int size);

OSTRA_END_DECLS
