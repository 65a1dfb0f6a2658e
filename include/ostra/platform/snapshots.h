#pragma once

/* Snapshots of logical volumes, their schedules, and the LUNs whose image files they must take along. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Tell the snapshot manager that a file-based LUN now lives on, or has left, a logical volume; 0 or -1. */
int Snapshot_Add_FBLUN(int logical_volume, int lun);
int Snapshot_Delete_FBLUN(int logical_volume, int lun);

/**
 * The numbers of the snapshot schedules ("Schedule<n>" of /etc/config/snapshot.conf) and of the snapshot-sync
 * jobs ("Job<n>" of /etc/config/zsnapsync/zsnapsyncJob.conf), in file order: stores at most `max` of them
 * and returns how many it stored. The last two arguments are reserved.
 */
int Snapshot_Enumerate_Schedule(int *schedules, int max, int reserved1, int reserved2);
int Snapsync_Job_Enumerate(int *jobs, int max, int reserved1, int reserved2);

OSTRA_END_DECLS
