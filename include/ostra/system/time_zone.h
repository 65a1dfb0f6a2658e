#pragma once

/* The unit's time zone: the list offered to the administrator, the configured zone and its compilation. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** One zone of the list. Offsets are hhmm with a half hour written as 50: -350 is 03:30 west of Greenwich. */
typedef struct TIME_ZONE_INFO {
    char *name; /**< display name, such as "(GMT+01:00) Brussels, Copenhagen, Madrid, Paris" */
    char *path; /**< below /usr/share/zoneinfo, such as "Europe/Paris" */
    int offset;
    char *tz;  /**< POSIX TZ string */
    int value; /**< the number by which Set_System_Time_Zone_By_Value selects the zone */
} TIME_ZONE_INFO;

/** The built-in zones, used when /etc/tzlist is missing or damaged. Their list values are 0 here. */
extern const TIME_ZONE_INFO zStaticTimezone[64];
/** UTC offsets in minutes, kept for outside programs. */
extern const int ZoneDiff[63];

/**
 * Stores through `list` a malloc'ed array of the zones of /etc/tzlist, or of the built-in zones when that
 * file is missing or damaged, and returns how many there are; 0 and a NULL array when memory runs out.
 */
int Init_Time_Zone_List(TIME_ZONE_INFO **list);
/** Frees a list and its texts; 0. */
int Free_Time_Zone_List(TIME_ZONE_INFO *list, int count);

/**
 * Copies the display name of the configured zone; 0. When no zone of the list has the configured path,
 * copies the name of the Greenwich zone and returns -6; -1 without a buffer.
 */
int Get_System_Time_Zone(char *name, int size);
/** Stores the whole hours of the configured zone's offset (-350 gives -3); 0, or -1 when it is not listed. */
int Get_System_Time_Zone_Offset(int *hours);
/** The offset (hhmm) of the zone with that path; 0 when no zone has it. */
int Get_Timezone_Position(const char *path);

/** 1 unless daylight saving is switched off, else 0. */
int Is_Day_Light_Saving_Time_Enabled(void);
/** Stores the switch; 1, or 0 when it could not be written. */
int Enable_Day_Light_Saving_Time(int on);

/**
 * Compiles /etc/config/localtime for the zone with its own rules, without daylight saving or with the
 * customised periods, as the settings say; 0 on success, and then /etc/localtime is gone for the caller to
 * copy. A failure (also for daylight saving off with customised periods on) leaves both files as they were.
 */
int Modify_ZoneInfo_By_DST_Settings(const char *path);
/** Compiles the zone with its own rules into /etc/config/localtime; 0, or -1 when zic or the copy failed. */
int Use_Default_DST(const char *path);
/**
 * Compiles the zone without daylight saving into /etc/config/localtime; 0, minus the exit status of the
 * source filter or of zic when one failed, or 1 when the copy failed. -1 for a path outside the zones.
 */
int Not_Use_DST(const char *path);

/**
 * Makes the listed zone with that display name the unit's zone, writes the hardware clock and has the rest
 * of the system told in the background. Returns 0, or -1 when a step failed or the name is not listed.
 */
int Set_System_Time_Zone(const char *display_name);
/**
 * The same for the zone with that list value, without telling the rest of the system. Returns 1 and copies
 * the zone's display name into `name` (when given), 0 when no zone has that value, -1 on failure.
 */
int Set_System_Time_Zone_By_Value(int list_value, char *name, int size);

OSTRA_END_DECLS
