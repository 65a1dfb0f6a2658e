#pragma once

/* iSCSI initiators, their pairs with targets (with CHAP) and their access entries for LUNs. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** An initiator as the store holds it. */
typedef struct CFG_INITIATOR_INFO {
    int index;
    char iqn[224];
    char alias[256];
    int target_count;
    int targets[256];
    int lun_count;
    int luns[256];
} CFG_INITIATOR_INFO;

/** The CHAP setting of a target-initiator pair, or the global one. */
typedef struct CFG_CHAP_INFO {
    int chap_on;
    char user[256];
    char secret[256];
    int mutual_chap_on;
    char mutual_user[256];
    char mutual_secret[256];
} CFG_CHAP_INFO;

/** An initiator's access entry for a LUN. */
typedef struct CFG_LUN_INIT_INFO {
    int access_mode; /**< -1: no access */
    int initiator_lun_number;
} CFG_LUN_INIT_INFO;

/** The initiator's index, or -1 when the IQN is unknown. */
int CFG_Get_Initiator_Index(const char *iqn);
/** The index of the all-initiators record (0), or -1 when the store lacks it. */
int CFG_Get_Default_Init_Index(void);
/** Copies the initiator's IQN; `buffer`, or NULL when it is missing. */
char *CFG_Get_Initiator_Iqn_By_Index(int index, char *buffer, int size);
/** Fill the fields whose keys are stored and both lists; 0, or -1 for NULL (by IQN: for an unknown one). */
int CFG_Get_Initiator_Info_By_Index(int index, CFG_INITIATOR_INFO *initiator);
int CFG_Get_Initiator_Info_By_Iqn(const char *iqn, CFG_INITIATOR_INFO *initiator);
/**
 * Creates an initiator allowed on every target with the all-initiators record's CHAP setting for it, and with
 * access to every LUN. Its index (that of a known IQN), or -1 (printing "error add_initiator_info" when no
 * index is free; also for an IQN that cannot be stored).
 */
int CFG_Add_Initiator_Info(const char *iqn, const char *alias);
/** The same without pairs; prints "error add_initiator_section" when no index is free. */
int CFG_Add_Initiator_Section(const char *iqn, const char *alias);
/**
 * Changes an initiator's IQN and alias. Without an alias it gives the renamed initiator its LUN access on the
 * running target again. 0 when nothing changed, 1 when the IQN or alias changed, else the status of the last
 * command run; 0 for index 0; -1 for an IQN that another initiator has.
 */
int CFG_Edit_Initiator_Info(int index, const char *iqn, const char *alias);
/** The same as CFG_Remove_Initiator_Info_By_Index by IQN; -1 when it is unknown. */
int CFG_Remove_Initiator_Info_By_Iqn(const char *iqn);

/**
 * Allows the initiator on the target with these CHAP settings, replacing a pair that exists. A NULL text is
 * left as stored. Returns 0, or -1 for an index out of range or a text that cannot be stored.
 */
int CFG_Add_Target_Init_Info_By_Index(int target, int initiator, int chap_on, const char *user,
                                      const char *secret, int mutual_on, const char *mutual_user,
                                      const char *mutual_secret);
/** The same by IQNs, creating an unknown initiator with the alias first; the pair's result, or -1. */
int CFG_Add_Target_Init_Info_By_Iqn(const char *target_iqn, const char *initiator_iqn, int chap_on,
                                    const char *user, const char *secret, int mutual_on,
                                    const char *mutual_user, const char *mutual_secret, const char *alias);
/** Reads the pair's CHAP setting into `chap`; 0, or -1 when the initiator is not on the target. */
int CFG_Get_Target_Init_Info_By_Index(int target, int initiator, CFG_CHAP_INFO *chap);
int CFG_Get_Target_Init_Info_By_Iqn(const char *target_iqn, const char *initiator_iqn, CFG_CHAP_INFO *chap);
/**
 * Changes what differs of the pair's CHAP setting (a NULL text is left alone) and copies the setting from
 * before into `previous` when given; 0, or -1 when there is no such pair.
 */
int CFG_Edit_Target_Init_Info_By_Index(int target, int initiator, int chap_on, const char *user,
                                       const char *secret, int mutual_on, const char *mutual_user,
                                       const char *mutual_secret, CFG_CHAP_INFO *previous);
int CFG_Edit_Target_Init_Info_By_Iqn(const char *target_iqn, const char *initiator_iqn, int chap_on,
                                     const char *user, const char *secret, int mutual_on,
                                     const char *mutual_user, const char *mutual_secret,
                                     CFG_CHAP_INFO *previous);
/** The same as CFG_Remove_Target_Init_info_By_Index by IQNs; -1 when either is unknown. */
int CFG_Remove_Target_Init_info_By_Iqn(const char *target_iqn, const char *initiator_iqn);
/** Stores the pair's "global_chap" policy: that of the target's section of the policy file, else the pair's;
 *  `*value` is left alone when neither has one. 0. */
int CFG_Get_Target_global_chap(const char *target_iqn, const char *initiator_iqn, int *value);

/** Reads the global CHAP setting; 0, or -1 for NULL. */
int CFG_Get_Global_Chap(CFG_CHAP_INFO *chap);
/**
 * Checks and stores the global CHAP setting, whose secrets are base64 texts of at most 16 bytes. 0, or minus
 * the bits of the parts that were refused or not written: 1 the incoming part, 2 the mutual one.
 */
int CFG_Set_Global_Chap(const CFG_CHAP_INFO *chap);
/** Pushes the global setting to every pair whose policy is 0, in the store and the running target; 0, or the
 *  bitwise OR of the failing results. */
int CFG_Apply_Global_Chap_to_Target(void);

/** Removes the pair, and with it an initiator without alias that is then on no target; 0. */
int CFG_Remove_Target_Init_info_By_Index(int target, int initiator);
/** Removes the initiator with all its pairs and access entries; 0. */
int CFG_Remove_Initiator_Info_By_Index(int initiator);
/** Gives the initiator an access entry for the LUN with this mode (-1: no access), replacing one that
 *  exists; 0, or -1 for an index out of range. */
int CFG_Add_LUN_Init_Info_By_Index(int lun, int initiator, int access_mode);
/** The same by name and IQN; an unknown initiator is made with the alias, a known one takes it. -1 for an
 *  unknown LUN. */
int CFG_Add_LUN_Init_Info_By_Name(const char *lun_name, const char *initiator_iqn, int access_mode,
                                  const char *alias);
/** Fills the fields of the entry that are stored; 0 (by name: -1 when either is unknown). */
int CFG_Get_LUN_Init_Info_By_Index(int lun, int initiator, CFG_LUN_INIT_INFO *entry);
int CFG_Get_LUN_Init_Info_By_Name(const char *lun_name, const char *initiator_iqn, CFG_LUN_INIT_INFO *entry);
/** Stores the access mode when it differs (a missing entry reads as mode 0) and copies the entry from before
 *  into `previous` when given; 1 when written, else 0 (by name: -1 when either is unknown). */
int CFG_Edit_LUN_Init_Info_By_Index(int lun, int initiator, int access_mode, CFG_LUN_INIT_INFO *previous);
int CFG_Edit_LUN_Init_Info_By_Name(const char *lun_name, const char *initiator_iqn, int access_mode,
                                   CFG_LUN_INIT_INFO *previous);
/** The same as CFG_Remove_LUN_Init_Info_By_Index by name and IQN; -1 when either is unknown. */
int CFG_Remove_LUN_Init_Info_By_Name(const char *lun_name, const char *initiator_iqn);
/** Removes the initiator's access entry for the LUN; 0. */
int CFG_Remove_LUN_Init_Info_By_Index(int lun, int initiator);

OSTRA_END_DECLS
