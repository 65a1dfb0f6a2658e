#pragma once

/*
 * The merge of an unpacked settings archive (below /tmp/etc/config) into the unit's configuration folder
 * /mnt/HDA_ROOT/.config. The bits of "Restore Overwrite" in section "System Backup Restore" choose the
 * groups that come from the archive (1 system, 2 network, 4 accounts); the others are kept from the running
 * unit. Problems are written to /mnt/HDA_ROOT/.logs/sys_restore.log.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/**
 * Runs the firmware's migrations over the unpacked files, keeps the groups not chosen and swaps the result
 * in for the configuration folder. Returns 0 when the folder was replaced; -1 when a migration failed or
 * their list is missing; 1 when "Restore Overwrite", a configuration file, the copy or the swap failed;
 * the sum of the bits of the groups that could not be kept (nothing swapped); or the failed write's result.
 */
int Restore_All_Setting(void);

OSTRA_END_DECLS
