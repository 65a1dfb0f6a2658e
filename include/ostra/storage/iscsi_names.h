#pragma once

/* iSCSI names: the target IQN prefix, checks of iSCSI names, LUN serial numbers and NAA identifiers. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/**
 * Copies the target IQN prefix of the store into `buffer`, regenerating and storing it first when it is
 * missing or holds a "+" or a blank. The copy has "(" and ")" turned into ":" and keeps only letters, digits,
 * "-", "." and ":". Returns `buffer`.
 */
char *get_target_iqn_prefix(int size, char *buffer);

/** Stores the IQN prefix of the current naming authority and model unless the stored one contains it.
 *  0, or -1 when the model name cannot be had (the store is then left alone). */
int iscsi_check_iscsi_iqn_format(void);

/** 0 when `name` is a well-formed iSCSI name of the "iqn." or "eui." form, else -EINVAL (also for NULL). */
int iscsi_check_iscsi_name_format(const char *name);
/** 0 when `name` holds only letters, digits, "-", "." and ":", else -EINVAL. */
int iscsi_check_iscsi_name_struct(const char *name);
/** 0 when `name` holds no blank, else -EINVAL. */
int iscsi_check_iscsi_name_contain_whitespace(const char *name);

/** The NAAIdentifier naming modes of Serial_To_NAA. */
enum { NAA_NAMING_USUAL = 0, NAA_NAMING_ZAVO = 1, NAA_NAMING_3_8_1 = 2 };

/**
 * Writes the NAA (type 6) identifier of a unit serial (five groups of hexadecimal digits joined by "-") in a
 * naming mode, cut to 32 digits; `buffer` should hold 33 bytes. Returns the length before the cut, or -1 for
 * a NULL argument.
 */
int Serial_To_NAA(const char *serial, char *buffer, int size, int mode);

/** Stores the LUN's NAA identifier made from `serial` in the LUN's own naming mode. Returns `lun_index`
 *  (a negative one writes nothing), or -1 for a NULL serial. */
int CFG_Set_LUN_NAA_By_Index(int lun_index, const char *serial);
/** The same for the LUN of that name; -1 when there is none. */
int CFG_Set_LUN_NAA_By_Name(const char *lun_name, const char *serial);
/** Copies the LUN's stored NAA identifier; its length, -1 when it is missing, 0 for a negative index. */
int CFG_Get_LUN_NAA(int lun_index, char *buffer, int size);

/** Stores the LUN's serial number and then its NAA identifier. Returns as CFG_Set_LUN_NAA_By_Index. */
int CFG_Set_LUN_Serial_Num_By_Index(int lun_index, const char *serial);
/** The same for the LUN of that name; -1 when there is none. */
int CFG_Set_LUN_Serial_Num_By_Name(const char *lun_name, const char *serial);
/** Copies the LUN's stored serial number; its length, -1 when it is missing, 0 for a negative index. */
int CFG_Get_LUN_Serial_Num(int lun_index, char *buffer, int size);

OSTRA_END_DECLS
