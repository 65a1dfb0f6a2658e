#pragma once

/* Access control of the running target: which initiators may log in to which target, with which CHAP. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/**
 * Change the CHAP setting of an initiator on a running target; for the all-initiators IQN, of every
 * initiator. The status of the last run of the tool (0 on success), 0 when none ran, -1 for an unknown target
 * or initiator. The first argument is not used.
 */
int Cmd_Edit_Target_Init_By_Iqn(int unused, const char *target_iqn, const char *initiator_iqn, int chap_on,
                                const char *user, const char *secret, int mutual_on, const char *mutual_user,
                                const char *mutual_secret);
int Cmd_Edit_Target_Init_By_Index(int unused, int target, int initiator, int chap_on, const char *user,
                                  const char *secret, int mutual_on, const char *mutual_user,
                                  const char *mutual_secret);
/** Withdraw an initiator (for the all-initiators IQN, every one) from a running target; 0 on success, else
 *  the status of the last run; -1 for an unknown target or initiator. */
int Cmd_Remvoe_Target_Init_By_Iqn(const char *target_iqn, const char *initiator_iqn);
int Cmd_Remove_Target_Init_By_Index(int target, int initiator);

/**
 * Allow an initiator (for the all-initiators IQN, every initiator with an alias) on a running target with
 * these CHAP settings, and give it its access to the target's LUNs. The status of the last run; -1 for an
 * unknown target or initiator.
 */
int Cmd_Add_Target_Init_By_Iqn(const char *target_iqn, const char *initiator_iqn, int chap_on,
                               const char *user, const char *secret, int mutual_on, const char *mutual_user,
                               const char *mutual_secret);
int Cmd_Add_Target_Init_By_Index(int target, int initiator, int chap_on, const char *user, const char *secret,
                                 int mutual_on, const char *mutual_user, const char *mutual_secret);
/** Allow a new initiator on every target whose pair the store holds and give it access to every LUN; 0. */
int Cmd_Add_Initiator_By_Iqn(const char *initiator_iqn);
int Cmd_Add_Initiator_By_Index(int initiator);
/** Withdraw an initiator's LUN access on every target; 0, or -1 for a NULL IQN (by index: an unknown one). */
int Cmd_Remove_Initiator_By_Iqn(const char *initiator_iqn);
int Cmd_Remove_Initiator_By_Index(int initiator);
/** Give an initiator an access mode (-1: none) to a LUN on every target that carries it; the status of the
 *  last run, -1 when none ran. */
int Cmd_Add_LUN_Init_By_Name(const char *lun_name, const char *initiator_iqn, int access_mode);
int Cmd_Add_LUN_Init_By_Index(int lun, int initiator, int access_mode);
/** Change an initiator's access to a LUN; 0 when the modes are equal, else the status of the last run, -1
 *  when none ran. */
int Cmd_Edit_LUN_Init_By_Name(int previous_mode, const char *lun_name, const char *initiator_iqn,
                              int access_mode);
int Cmd_Edit_LUN_Init_By_Index(int previous_mode, int lun, int initiator, int access_mode);
/** Withdraw an initiator's access to the LUN of that number on a target; the status, -1 for a negative
 *  target or number. The LUN name is not used. */
int Cmd_Remove_LUN_Init_By_Name(const char *lun_name, const char *initiator_iqn, int target, int number);
int Cmd_Remove_LUN_Init_By_Index(int lun, int initiator, int target, int number);
/** Set one access of an initiator to the LUN of that number on a target; the status, -1 when the initiator
 *  is not allowed on the target. */
int Cmd_Add_Target_LUN_Init_By_Index(int target, int number, int lun, int initiator, int access_mode);

OSTRA_END_DECLS
