#pragma once

/* iSCSI initiators, their pairs with targets (with CHAP) and their access entries for LUNs. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/**
 * Allows the initiator on the target with these CHAP settings, replacing a pair that exists. A NULL text is
 * left as stored. Returns 0, or -1 for an index out of range or a text that cannot be stored.
 */
int CFG_Add_Target_Init_Info_By_Index(int target, int initiator, int chap_on, const char *user,
                                      const char *secret, int mutual_on, const char *mutual_user,
                                      const char *mutual_secret);
/** Removes the pair, and with it an initiator without alias that is then on no target; 0. */
int CFG_Remove_Target_Init_info_By_Index(int target, int initiator);
/** Removes the initiator with all its pairs and access entries; 0. */
int CFG_Remove_Initiator_Info_By_Index(int initiator);
/** Gives the initiator an access entry for the LUN with this mode (-1: no access), replacing one that
 *  exists; 0, or -1 for an index out of range. */
int CFG_Add_LUN_Init_Info_By_Index(int lun, int initiator, int access_mode);
/** Removes the initiator's access entry for the LUN; 0. */
int CFG_Remove_LUN_Init_Info_By_Index(int lun, int initiator);

OSTRA_END_DECLS
