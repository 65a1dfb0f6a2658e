#pragma once

/* Rebuilding the iSCSI store's LUN records from what the disks hold. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/**
 * Replaces the store by one that holds a LUN record for every iSCSI logical volume and every set of LUN
 * image files on the shares, with the service on, and restarts the target. Targets, initiators and their
 * settings are not rebuilt. 0, or -1 when "/share/" cannot be read (the logical volumes are restored all the
 * same).
 */
int Restore_iSCSI_Cfg(void);
/** Adds a LUN record for every iSCSI logical volume that no LUN uses, and restarts the target when there was
 *  one; 0. */
int Recover_Dangling_iSCSI_LUN(void);

OSTRA_END_DECLS
