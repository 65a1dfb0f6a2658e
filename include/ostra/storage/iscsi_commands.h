#pragma once

/* Targets and LUNs of the running target, changed through its tool after the store was changed. */

#include <ostra/decls.h>
#include <ostra/storage/iscsi_targets.h>
#include <stdint.h>

OSTRA_BEGIN_DECLS

/*
 * Each returns the tool's status (0 on success), unless it says otherwise, and -1 for what it refuses. A
 * value that holds a comma is never sent: the command then counts as a failed run with status -1.
 */

/** Adds a stored target and opens it to all initiators without CHAP. */
int Cmd_Add_Target(const char *iqn, const char *alias, int data_digest, int header_digest);
/** Sends what differs from the record that CFG_Edit_Target_Info handed back; -1 when nothing does. The
 *  index, name and alias are not used. */
int Cmd_Edit_Target(const CFG_TARGET_INFO *previous, int index, const char *name, const char *alias,
                    int data_digest, int header_digest, int status);
/** Detach the target's LUNs, withdraw its initiators and remove it; -1 for an unknown target. */
int Cmd_Remove_Target_By_Iqn(const char *iqn);
int Cmd_Remove_Target_By_Index(int index);
/** Creates the image files of a file-based LUN (their failure result when that fails) and adds the LUN. A
 *  failed add while the service is off counts as success. */
int Cmd_Add_LUN(int lun, const char *meta_path, uint64_t size, int no_fill, const char *serial);
/** Adds an imported LUN. */
int Cmd_Import_LUN(int lun, const char *import_path);
/** Completes a prepared growth of the LUN and applies its threshold; -1 for a NULL size or when no growth is
 *  prepared. The second and third arguments are not used. */
int Cmd_Edit_LUN(int lun, const char *unused_name, const char *unused_path, const char *size, int no_fill);
/** Detach and remove the LUN and delete its image files; 0 on success, -1 for a negative index. */
int Cmd_Remove_LUN_By_Index(int lun);
int Cmd_Remove_LUN_By_Name(const char *name);
/** Detach and release an imported LUN; 0 on success, -1 for a negative index. */
int Cmd_DeImport_LUN_By_Index(int lun);
int Cmd_DeImport_LUN_By_Name(const char *name);
/** Add the LUN, attach it under the number and give the initiators their access; -1 for a negative number
 *  or an unknown LUN. */
int Cmd_Attach_Target_LUN_By_Iqn(const char *target_iqn, const char *lun_name, int number);
int Cmd_Attach_Target_LUN_By_Index(int target, int lun, int number);
int Cmd_Attach_Target_ImportLUN_By_Iqn(const char *target_iqn, const char *lun_name, int number);
int Cmd_Attach_Target_ImportLUN_By_Index(int target, int lun, int number);
/** Withdraw the initiators' access and detach the LUN of that number; -1 for a negative number. */
int Cmd_Detach_Target_LUN_By_Iqn(const char *target_iqn, const char *lun_name, int number);
int Cmd_Detach_Target_LUN_By_Index(int target, int lun, int number);
int Cmd_Detach_Target_ImportLUN_By_Iqn(const char *target_iqn, const char *lun_name, int number);
int Cmd_Detach_Target_ImportLUN_By_Index(int target, int lun, int number);
/** Attach when `on`, else detach. */
int Cmd_Enable_Target_LUN_By_Iqn(const char *target_iqn, const char *lun_name, int number, int on);
int Cmd_Enable_Target_LUN_By_Index(int target, int lun, int number, int on);

OSTRA_END_DECLS
