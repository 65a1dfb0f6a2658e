#pragma once

/* The snapshot schedules of the volumes and the snapshot-sync jobs, as lists for callers that show them. */

#include <ostra/decls.h>
#include <stdint.h>

OSTRA_BEGIN_DECLS

/** One schedule or job. */
typedef struct SNAPSHOT_SCHEDULE {
    char name[68];
    int status;
    int64_t next_run; /**< "ScheduleTime" */
    struct SNAPSHOT_SCHEDULE *next;
} SNAPSHOT_SCHEDULE;

/**
 * The snapshot schedules of logical volumes, in the platform's order, each named "<volume>//<first>" or,
 * when the volume's second number is 0, "<volume>/<first>/"; schedules without a known volume are left out.
 * NULL when there is none.
 */
SNAPSHOT_SCHEDULE *Snapshot_Get_Schedules(void);
/** The snapshot-sync jobs, named "Job<n>"; NULL when there is none. */
SNAPSHOT_SCHEDULE *Snapsync_Get_Schedules(void);
/** Frees a list of either kind; NULL is fine. */
void Snapshot_Free_Schedule(SNAPSHOT_SCHEDULE *list);

OSTRA_END_DECLS
