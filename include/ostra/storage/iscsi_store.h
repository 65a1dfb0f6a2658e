#pragma once

/* The iSCSI store "/etc/config/iscsi_trgt.conf": its creation, backup, layout conversion and portal values.
 */

#include <ostra/decls.h>
#include <stdint.h>

OSTRA_BEGIN_DECLS

/** The number of set bits among the low 32 bits of `value`. */
int UINT_BIT_COUNT(uint64_t value);

/**
 * Creates the store when it is missing and writes each of its defaults that is missing: the service switch
 * ("TRUE" when `service_on` is not 0), port 3260, the log switch and mask, and the all-initiators record at
 * index 0. Only a store created here is marked as using per-target LUN mappings. Returns 0.
 */
int CFG_New_Config(int service_on);

/** Copies the store to "/etc/config/iscsi_trgt.conf.last". 0, or -1 when the store is missing or smaller than
 *  200 bytes or the copy failed. */
int CFG_Backup_Config_File(void);

/**
 * Moves the single target of each listed LUN of the older layout into a mapping section of its own and then
 * marks the store as converted. Returns 1 when it converted; 0 when the store was converted already, or at
 * the first listed LUN that has no record (those before it stay converted).
 */
int CFG_Convert_LUN_Info_By_Index(int count, const int *lun_indexes);

/** Writes "stor_lun<index>", the name under which the running target knows a LUN; returns `buffer`. */
char *CFG_Generate_Storage_LUN_Name(int index, char *buffer, int size);

/** The number after the first "stor_lun" in `text` (0 when no digit follows); -1 for NULL or a text without
 *  "stor_lun". */
int CFG_Get_Storage_LUN_Index(const char *text);

/** The decimal value of `key` in the portal section; 60 when it is missing. */
int CFG_Get_Timeout(const char *key);

/** Copies "logPath" of the portal section, or "/var/log" when it is missing; returns `buffer`. */
char *CFG_Get_Log_Path(char *buffer, int size);

OSTRA_END_DECLS
