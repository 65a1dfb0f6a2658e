#pragma once

/*
 * The scheduled power actions of /etc/config/schedule_boot_setting: shutting down, restarting, starting up
 * and sleeping at set times, the crontab lines and the wake alarm that carry them out, and the occurrences
 * that single skips apply to. Actions are numbered from 1 to the action count.
 */

#include <ostra/decls.h>
#include <stdint.h>
#include <time.h>

OSTRA_BEGIN_DECLS

enum { SB_SHUT_DOWN = 1, SB_RESTART = 2, SB_START_UP = 3, SB_SLEEP = 4 };
enum {
    SB_WEEKDAYS = 1,
    SB_WEEKENDS = 2,
    SB_DAILY = 3,
    SB_EVERY_MONDAY = 4,
    SB_EVERY_TUESDAY = 5,
    SB_EVERY_WEDNESDAY = 6,
    SB_EVERY_THURSDAY = 7,
    SB_EVERY_FRIDAY = 8,
    SB_EVERY_SATURDAY = 9,
    SB_EVERY_SUNDAY = 10,
    SB_ONE_TIME = 11
};
enum { SB_MAX_ACTIONS = 15, SB_MAX_DISTANCES = 30 };

/** The names of the action types 1 to 4 and of the schedule types 1 to 11; entry 0 is empty. */
extern const char *action_type[5];
extern const char *schedule_type[12];

/** One scheduled action. The date counts only for a one-time action; `uname` is its lasting id. */
typedef struct SB_ACTION {
    int action_type;
    int schedule_type;
    int year;
    int month;
    int day;
    int hour;
    int min;
    int enabled;
    int uname;
} SB_ACTION;

typedef struct SB_ACTION_LIST {
    int count;
    SB_ACTION action[SB_MAX_ACTIONS];
} SB_ACTION_LIST;

/** A moment at which an action could next happen; `day` is a weekday 0 to 6 unless it is one time. */
typedef struct SB_DISTANCE {
    int schedule_type;
    int year;
    int month;
    int day;
    int hour;
    int min;
    int distance; /**< minutes from now */
} SB_DISTANCE;

typedef struct SB_DISTANCE_LIST {
    int count;
    SB_DISTANCE distance[SB_MAX_DISTANCES];
} SB_DISTANCE_LIST;

/** The setters return 1 when the value was written, else 0; the getters the stored number or its default. */
int Enable_Sch_boot(int n, int value);
int Is_SB_Enabled(int n);
int Set_Action_Count(int count);
int Get_Action_Count(void);
int Set_Schedule_Enabled(int value);
int Get_Schedule_Enabled(void);
int Set_Postpone_Schedule_Enabled(int value);
int Get_Postpone_Schedule_Enabled(void);

/** Reads five fields of action n, their defaults where they are missing. Outputs may be NULL. */
void Get_SB_Action(int n, int *enabled, int *action_type, int *schedule_type, int *hours, int *mins);
/**
 * Stores five fields of action n and tells the notification centre. Returns 0, also when nothing changed,
 * or -1 when a field could not be written; every field is tried.
 */
int Set_SB_Action(int n, int enabled, int action_type, int schedule_type, int hours, int mins);

/** Reads the whole of action n, with defaults. Returns 0, or -1 for a NULL record. */
int Get_SB_Action_V2(int n, SB_ACTION *out);
/**
 * Stores the whole of action n and tells the notification centre. Returns 0, also when only the id differs
 * (nothing is then written), or -1 at the first field that cannot be written.
 */
int Set_SB_Action_V2(int n, SB_ACTION action);
/** An id for a new action: one above the largest in use, and at least 1. */
int Get_SB_New_Uname(void);
/**
 * The number of the action with this id, its record in `out`; 0 when `out` is NULL, and 0 with the defaults
 * of a missing action in `out` when no action has the id.
 */
int Get_SB_Action_By_Uname(int uname, SB_ACTION *out);

/**
 * Arms the next action of a type, or with `enable` 0 disarms the type: its crontab line and, for start-up,
 * the wake alarm. Returns what reloading the crontab returns.
 */
int Set_Next_SB_Alarm(int enable, int action_type);
/** The crontab line alone; returns the raw wait status of reloading the crontab. */
int Set_Next_Poweroff_Alarm(int enable, int action_type);
/** The real-time clock's wake alarm alone; 0, or -1 when the clock cannot be opened or set. */
int Set_Next_Startup_HWAlarm(int enable, int action_type);

/**
 * Finds the nearest enabled action of a type within a week. Returns 0 with its fields, or -1 and the outputs
 * untouched. `day` is a weekday for repeating actions and a day of the month for one-time ones.
 */
int __get_next_alarm_day_from_now(int action_type, int *day, int *hour, int *min, int *schedule_type,
                                  int *year, int *month);
/** Lists the candidates of the enabled actions of a type. Returns 0, or -1 when there is none. */
int __get_time_distance_array(time_t now, const struct tm *now_tm, const SB_ACTION_LIST *actions,
                              int action_type, SB_DISTANCE_LIST *out);
/** The index of the candidate to arm: the nearest at least a minute away, else one due now; -1 for none. */
int index_of_short_distance(const SB_DISTANCE_LIST *list);
/** Minutes from one moment of the week to the next time another comes, 0 to 10,079. */
int time_distance(int wday, int hour, int min, int target_wday, int target_hour, int target_min);
/** The day of the month of the next `target` weekday, counting from the day of `now_tm`. */
void trans_to_mday(struct tm *now_tm, int target, int *mday);
/** Appends the crontab line that runs `command` then. Returns 0, or -1 when it was not added. */
int __set_poweroff_alarm(const char *command, int day, int hour, int min, int schedule_type, int month);
/** Copies the notification centre's name of an action or schedule type. Returns 0, or -1 for another type. */
int _convert_nc_action_type(int type, char *buf, int size);
int _convert_nc_schedule_type(int type, char *buf, int size);

/** One occurrence of an action: `wday_bit` is 1 << weekday, or 128 for none. */
typedef struct SB_OCCURRENCE {
    int wday_bit;
    int year;
    int month;
    int day;
    int hour;
    int min;
} SB_OCCURRENCE;

enum { SB_NEXT = 0, SB_LAST = 1 };
/** Skip flags of an occurrence's minute. Start-up has none of its own. */
enum { SB_SKIP_SHUT_DOWN = 1, SB_SKIP_RESTART = 2, SB_SKIP_SLEEP = 4 };

/**
 * The next (SB_NEXT) or last (SB_LAST) occurrence of each type that is not skipped, and whether there is
 * one. One-time actions never count. When the schedule is off, nothing is touched.
 */
void get_next_schedule(int *found_off, int *found_restart, int *found_sleep, int *found_on,
                       SB_OCCURRENCE *off, SB_OCCURRENCE *restart, SB_OCCURRENCE *sleep, SB_OCCURRENCE *on,
                       int direction);
/** Seconds from now to the occurrence, negative for a past one. */
int64_t get_remaining_time(int direction, SB_OCCURRENCE occurrence);
/**
 * Sets (`set` 1) or clears the skip flags of `mask` at the occurrence's minute, then tidies the flags.
 * Returns 0, or -EIO when the flags could not be written.
 */
int set_schedule_skip(int mask, int set, SB_OCCURRENCE occurrence);
/** Drops past skips, and the flags of kinds that have no action at their minute. Always -1. */
int update_schedule_skip(void);
/** How long before an action the unit warns of it. */
int get_alert_time(void);

OSTRA_END_DECLS
