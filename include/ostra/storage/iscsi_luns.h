#pragma once

/* iSCSI LUN records: reading, lookups, status flags and removal. */

#include <ostra/decls.h>
#include <ostra/storage/iscsi_portal.h>
#include <stdint.h>

OSTRA_BEGIN_DECLS

/** LUN states of "LUNStatus"; a reader reports ISCSI_LUN_STATUS_MISSING for a record without one. */
enum {
    ISCSI_LUN_STATUS_MISSING = -2,
    ISCSI_LUN_STATUS_FAILED = -1,
    ISCSI_LUN_STATUS_CREATING = 0,
    ISCSI_LUN_STATUS_READY = 1,
    ISCSI_LUN_STATUS_MAPPED = 2,
    ISCSI_LUN_STATUS_EXPANDING = 3,
};

/** A LUN as the store holds it. */
typedef struct CFG_LUN_INFO {
    int index;
    char name[256];
    char path[512];
    char meta_path[512];
    char import_path[512];
    char serial[256];
    char naa[256];
    uint64_t capacity; /**< MiB */
    int status;
    int enable; /**< 1 when it is not stored */
    int thin;
    int threshold;  /**< percent; -1 for thick LUNs */
    int file_count; /**< not read from the store */
    char progress[32];
    int target_count;
    int targets[ISCSI_MAX_RECORDS];
    int target_lun_numbers[ISCSI_MAX_RECORDS];
    int target_enables[ISCSI_MAX_RECORDS];
    int attached_target; /**< of the older layout; -1 when missing */
    int lun_number;      /**< of the older layout; -1 when missing */
    int initiator_count;
    int initiators[ISCSI_MAX_RECORDS];
    int backup_status;
    int backup_pid;
    int backup_job;
    char backup_snap_name[256];
    uint64_t allocated;
    char reserved[812];
    int fc_target_count;
    int fc_targets[ISCSI_MAX_RECORDS];
    int fc_target_group_count;
    int fc_target_groups[ISCSI_MAX_RECORDS];
    int fc_initiator_count;
    int fc_initiators[ISCSI_MAX_RECORDS];
    int fc_initiator_group_count;
    int fc_initiator_groups[ISCSI_MAX_RECORDS];
} CFG_LUN_INFO;

/**
 * Clears the record and fills it. The status is -1 when an image file of a LUN that is not being created is
 * missing, and a backup whose process has gone reads as none. Returns 0, or -1 for NULL.
 */
int CFG_Get_LUN_Info_By_Index(int index, CFG_LUN_INFO *lun);
/** The same by name; -1 when it is unknown. */
int CFG_Get_LUN_Info_By_Name(const char *name, CFG_LUN_INFO *lun);
/** The first LUN whose stored NAA identifier begins `naa`; 0 with the record filled, or -1. */
int CFG_Get_LUN_Info_By_NAA(const char *naa, CFG_LUN_INFO *lun);
/**
 * The first LUN whose stored serial (or path) begins the text; returns its position among the LUNs in
 * ascending order (0 for the first), or -1, the record then holding the last LUN read. LUNs without a stored
 * value are passed over.
 */
int CFG_Get_LUN_Info_By_Serial_Num(const char *serial, CFG_LUN_INFO *lun);
int CFG_Get_LUN_Info_By_Path(const char *path, CFG_LUN_INFO *lun);
/** Does nothing; 0. */
int CFG_Get_LUN_Info_By_MappingName(const char *name, CFG_LUN_INFO *lun);
/** The LUN's index, or -1 when the name is unknown. */
int CFG_Get_LUN_Index(const char *name);
/** Copy the LUN's name or path; `buffer`, or NULL when it is missing. */
char *CFG_Get_LUN_Name_By_Index(int index, char *buffer, int size);
char *CFG_Get_LUN_Path_By_Index(int index, char *buffer, int size);
/** Store the LUN's threshold or sector size; 0, or -1 when it is missing. */
int CFG_Get_LUN_Threshold_By_Index(int index, int *threshold);
int CFG_Get_LUN_Sectorsize_By_Index(int index, int *sector_size);
/** The stored status, or -1 when it is missing or the index is negative. */
int CFG_Get_LUN_Status_By_Index(int index);
/** Store the status or the backup status; return the index. */
int CFG_Set_LUN_Status_By_Index(int index, int status);
int CFG_Set_LUN_Backup_Status_By_Index(int index, int status);
/** The same by name; the index, or -1 when it is unknown. */
int CFG_Set_LUN_Status_By_Name(const char *name, int status);
/** 1 when "LUNEnable" is "TRUE", else 0 (also when it is missing). */
int CFG_Is_LUN_Enable(int index);
/** Asks a running creation or expansion of the LUN to stop; returns the index. */
int CFG_Set_LUN_Abort(int index);
/** 1 when the LUN is asked to stop, else 0. */
int CFG_Get_LUN_Abort(int index);
/** Marks that a removal of the LUN is under way, or not; returns the index. */
int CFG_Set_LUN_Removing(int index, int on);
/** 1 when a removal is under way, else 0. */
int CFG_Get_LUN_Removing(int index);
/** Reads every LUN once, which brings their allocated sizes up to date; 0. */
int CFG_Refresh_LUN_Info(void);
/** Remove the LUN's record, mappings and access entries (not its image files); 0, by name -1 when it is
 *  unknown. */
int CFG_Remove_LUN_Info_By_Index(int index);
int CFG_Remove_LUN_Info_By_Name(const char *name);

/* Readers by the name under which the running target knows a LUN ("stor_lun<index>"). */

/** The number of the local block device of the LUN, or -1. */
int CFG_Get_FBDisk_Index_By_Lun_Name(const char *storage_name);
/** Copies the folder and file name of an imported snapshot LUN; 0 when both are stored, else -1. */
int CFG_Get_Snap_Folder_Name_By_Lun_Name(const char *storage_name, char *folder, int folder_size, char *name,
                                         int name_size);
/** Copies "thin" or "thick"; the length of the stored switch, or -1 when it is missing. */
int CFG_Get_LUN_Provision_By_Storage_LUN_Name(const char *storage_name, char *buffer, int size);
/** Copies "zavo", "3.8.1" or "legacy"; the length of the stored naming, or -1 when it is missing. */
int CFG_Get_LUN_NAANaming_By_Storage_LUN_Name(const char *storage_name, char *buffer, int size);
/** Copies the sector size; its length, or -1 when it is missing. */
int CFG_Get_LUN_ZLBS_By_Storage_LUN_Name(const char *storage_name, char *buffer, int size);

/**
 * Counts the image files that a meta path names from file number `first` on, and stores copies of their
 * names (which the caller frees) when `names` is given. 1 for a path without ":", 0 when a file is missing or
 * the count is bad. A positive `size` bounds the count; an array of `size` 0 or less holds no name, and 0 is
 * returned for it.
 */
int Parse_File_Meta(int first, const char *meta_path, char **names, int size);
/** The LUN's allocated size as the running target reports it, kept in the store. */
uint64_t CFG_Get_LUN_Allocate_By_Index(int index);

OSTRA_END_DECLS
