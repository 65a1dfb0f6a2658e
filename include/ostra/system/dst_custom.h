#pragma once

/* Daylight-saving periods that the administrator sets in place of a zone's own rules. */

#include <ostra/decls.h>
#include <stdio.h>

OSTRA_BEGIN_DECLS

/** One period. Times are local and twelve digits, YYYYMMDDhhmm; the offset is in minutes, such as "60". */
typedef struct DST_CUSTOM_ENTRY {
    char from[257];
    char to[257];
    char offset[257];
} DST_CUSTOM_ENTRY;

/** A shift that periods may use: +60, +45, +30, 0, -30, -45 and -60 minutes, in that order. */
typedef struct DST_OFFSET_SLOT {
    int used;  /**< 1 once a period of this process used the shift */
    int value; /**< the shift, until the zone-file scanner puts a type number in its place */
} DST_OFFSET_SLOT;

extern DST_OFFSET_SLOT new_offset_list[7];

/** Reads the stored periods into this process's list, sorted by start; 0, or -1 when memory runs out. */
int Get_Customized_DST_Table(void);
/** Orders periods by their start times, compared without regard to case. */
int compare_from(const DST_CUSTOM_ENTRY *a, const DST_CUSTOM_ENTRY *b);

/** The year of a twelve-digit time. */
int Get_year(const char *time);
/** "Jan" to "Dec" for the month of a twelve-digit time, or NULL when it is not 1 to 12. */
const char *Get_Month_String(const char *time);
/** The day of a twelve-digit time, or -1 when it is not 1 to 31. */
int Get_Day(const char *time);
/** Copies the time of day as "h:mm" (such as "2:00") into `out`, truncated to `size`; returns `out`. */
char *Get_Hour_Min_String(const char *time, char *out, int size);

/** Writes the two zic rule lines of a period; 0, or -1 without writing when a month is invalid. */
int Generate_TZ_Rule(FILE *fp, const DST_CUSTOM_ENTRY *entry);
/**
 * Compiles the zone with the stored periods and installs it as /etc/config/localtime. Returns 0, -1 when
 * the periods cannot be read or the compilation or copy failed, or -ESRCH while another compilation runs.
 */
int Use_Customized_DST(const char *path);

OSTRA_END_DECLS
