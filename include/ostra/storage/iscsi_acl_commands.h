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

OSTRA_END_DECLS
