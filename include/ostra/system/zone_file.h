#pragma once

/* Compiled zone files: the daylight-saving period in force, and per-year tables of transitions. */

#include <ostra/decls.h>
#include <stdint.h>
#include <time.h>

OSTRA_BEGIN_DECLS

/** A local time type of a zone file. */
typedef struct TZ_TYPE_INFO {
    int gmtoff; /**< UTC offset in seconds */
    unsigned char isdst;
    unsigned char abbrind;
} TZ_TYPE_INFO;

/** The transitions of one year, 1900 to 2040. Times keep the file's big-endian byte order. */
typedef struct DST_YEAR_SLOT {
    uint64_t first_time;
    uint64_t second_time;
    unsigned char first_type;
    unsigned char second_type;
    int has_second_time;
    int has_first_type;
    int has_first_time;
    int transitions; /**< of the file in this year, counted by Scan_Localtime_Info */
} DST_YEAR_SLOT;

/** The type number and the time of the transition that Scan_Original_TZfile set aside for its zone. */
extern unsigned char exception_dst_info;
extern int64_t exception_trans_time;
/** Kept at 0 for outside programs. */
extern int gTimeZoneCount;

/**
 * Finds in a whole zone file the daylight-saving period in force now, or the next one, and stores its start
 * and end as local times and the shift in seconds; each output may be NULL. 0, or -1 when there is none.
 */
int Get_Daylight_Saving_Status(const unsigned char *data, unsigned len, struct tm *start, struct tm *end,
                               int *save);
/**
 * The same for /etc/localtime, with times as "YYYYMMDDhhmm00" and the shift in minutes. 0, or -1 with the
 * outputs untouched when the file cannot be read or there is no such period.
 */
int Get_Recently_DST_Info(char *start, char *end, int *minutes);

/** Builds this process's year table from a zone file; 0, or -1 when it cannot be read or is damaged. */
int Scan_Localtime_Info(const char *path);
/** The same for /usr/share/zoneinfo/<zone>, and numbers the used customised shifts of new_offset_list. */
int Scan_Original_TZfile(const char *zone);
/** Merges the customised periods into the year table of the last Scan_Original_TZfile; 0. */
int Scan_Customized_DST_Table(const char *zone);

/** 1 for the zones whose daylight-saving period runs over New Year, else 0. */
int Is_Southern_Hemisphere(const char *zone);
/** The time of a twelve-digit local time (standard time, seconds 0); -1 when it is not one. */
time_t Get_time_t(const char *time);

OSTRA_END_DECLS
