#pragma once

/* iSCSI target records and the mappings of LUNs to targets. */

#include <ostra/decls.h>
#include <ostra/storage/iscsi_portal.h>

OSTRA_BEGIN_DECLS

/** A target as the store holds it. */
typedef struct CFG_TARGET_INFO {
    int index;
    char name[256]; /**< lowercased */
    char iqn[224];
    char alias[256];
    int data_digest;
    int header_digest;
    int max_connections; /**< 8 when it is not stored */
    int status;          /**< 0 at creation; -1 switches the target off */
    int initiator_count;
    int initiators[ISCSI_MAX_RECORDS];
    int lun_count;
    int luns[ISCSI_MAX_RECORDS];
    int cluster_on; /**< on when it is not stored */
} CFG_TARGET_INFO;

/**
 * Creates a target of the name, which is lowercased in place, open to all initiators without CHAP. Returns
 * its index, also when a target of that name exists; -1 when no index is free (printing "error
 * add_target_info") or the name cannot be stored. The IQN is copied to `iqn` when given.
 */
int CFG_Add_Target_Info(char *name, const char *alias, int data_digest, int header_digest, char *iqn,
                        int size);
/**
 * Edits a target and leaves in `previous` what it held before. Returns the index; 0 when `name` is not the
 * target's (a status change is kept all the same); -EACCES when the status would change while the service
 * is off; -1 for a NULL record.
 */
int CFG_Edit_Target_Info(int index, const char *name, const char *alias, int data_digest, int header_digest,
                         int status, CFG_TARGET_INFO *previous);
/** Fills the fields whose keys are stored, leaving the others as they were; 0, or -1 for NULL. */
int CFG_Get_Target_Info_By_Index(int index, CFG_TARGET_INFO *target);
/** The same by IQN; -1 when it is unknown. */
int CFG_Get_Target_Info_By_Iqn(const char *iqn, CFG_TARGET_INFO *target);
/** Copy the target's IQN or name; `buffer`, or NULL when it is missing. */
char *CFG_Get_Target_Iqn_By_Index(int index, char *buffer, int size);
char *CFG_Get_Target_Name_By_Index(int index, char *buffer, int size);
char *CFG_Get_Target_Name_By_Iqn(const char *iqn, char *buffer, int size);
/** The target's index, or -1 when it is unknown. */
int CFG_Get_Target_Index_By_Iqn(const char *iqn);
/** The index of the target that the name, lowercased in place, would make; -1 when there is none. */
int CFG_Get_Target_Index_By_Name(char *name);
/** Removes the target with its mappings and pairs; returns the index (-1 for one out of range). */
int CFG_Remove_Target_Info_By_Index(int index);
/** The same by IQN; -1 when it is unknown. */
int CFG_Remove_Target_Info_By_Iqn(const char *iqn);
/** Stores the target's cluster flag (on when `on` > 0); 0, or -1 when it could not be written. */
int CFG_Enable_Target_Cluster_By_Index(int index, int on);
/** Writes the cluster flag into the running target; 0, or -1 (also for an IQN that is no file name). */
int Cmd_Enable_Target_Cluster_By_Iqn(const char *iqn, int on);

/** Map the LUN to the target under the lowest free LUN number, or the given one; the number, or -1. */
int CFG_Add_Target_LUN_Info_By_Index(int target, int lun);
int CFG_Add_Target_LUN_Info_By_Index_Num(int target, int lun, int number);
/** The same by target IQN and LUN name; -1 when either is unknown. */
int CFG_Add_Target_LUN_Info_By_Iqn(const char *iqn, const char *lun_name);
/** Switches a mapping; its LUN number, or -1 when there is no such mapping. */
int CFG_Enable_Target_LUN_Info_By_Index(int target, int lun, int on);
int CFG_Enable_Target_LUN_Info_By_Iqn(const char *iqn, const char *lun_name, int on);
/** Unmap the LUN; 0 (by IQN and name, -1 when either is unknown). */
int CFG_Remove_Target_LUN_info_By_Index(int target, int lun);
int CFG_Remove_Target_LUN_info_By_Iqn(const char *iqn, const char *lun_name);
/** Store up to `max` of the target's LUN indexes, ascending; how many were stored (-1 for an unknown IQN). */
int CFG_Get_Target_LUN_Info_By_Index(int target, int max, int *luns);
int CFG_Get_Target_LUN_Info_By_Iqn(const char *iqn, int max, int *luns);
/** The LUN number of a mapping, or -1. */
int CFG_Get_Target_LUN_Mapped_Num_By_Index(int target, int lun);
int CFG_Get_Target_LUN_Mapped_Num_By_Iqn(const char *iqn, const char *lun_name);
/** The index of the LUN that the target shows under that LUN number, or -1. */
int CFG_Get_LUN_Index_By_Iqn_And_Target_LUN_Index(const char *iqn, int number);
/**
 * Fills, for each target of the LUN (ascending), its index and the mapping's LUN number into arrays of 256;
 * their first elements are -1 when there is none. Returns how many; the initiator is not used. -1 for NULL
 * arrays, and by name when the LUN or the initiator is unknown.
 */
int CFG_Get_LUN_Init_Mapped_Num_By_Index(int lun, int initiator, int *targets, int *numbers);
int CFG_Get_LUN_Init_Mapped_Num_By_Name(const char *lun_name, const char *initiator_iqn, int *targets,
                                        int *numbers);
/** 1 when the target exists and has the LUN, or the initiator, else 0. */
int CFG_Does_LUN_Assign_To_Target(int lun, int target);
int CFG_Does_Initiator_Assign_To_Target(int initiator, int target);

OSTRA_END_DECLS
