#pragma once

/* Snapshots of logical volumes, and the LUNs whose image files they must take along. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Tell the snapshot manager that a file-based LUN now lives on, or has left, a logical volume; 0 or -1. */
int Snapshot_Add_FBLUN(int logical_volume, int lun);
int Snapshot_Delete_FBLUN(int logical_volume, int lun);

OSTRA_END_DECLS
