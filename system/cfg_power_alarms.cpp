#include <ostra/system/power_schedule.h>

#include "support/c_api.h"
#include "support/calendar.h"
#include "support/fd.h"
#include "support/text.h"
#include "system/schedule_store.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <fmt/core.h>
#include <linux/rtc.h>
#include <ostra/core/crontab.h>
#include <span>
#include <sys/ioctl.h>

// Arming the next scheduled action of a kind: its crontab line and, for start-up, the clock's wake alarm.

using namespace ostra;

static_assert(sizeof(SB_DISTANCE) == 28 && sizeof(SB_DISTANCE_LIST) == 4 + 30 * 28);

namespace {

constexpr int minutes_a_day = 24 * 60;
constexpr int minutes_a_week = 7 * minutes_a_day;

/// The weekday on which a repeating action next comes, seen from weekday `today`; -1 for none.
int target_weekday(int type, int today) {
    const bool weekend = today == 0 || today == 6;
    switch (type) {
    case SB_WEEKDAYS:
        return weekend ? 1 : today;
    case SB_WEEKENDS:
        return weekend ? today : 6;
    case SB_DAILY:
        return today;
    default:
        return single_weekday(type);
    }
}

/// The weekday of the second candidate of a type that comes on more than one day, or -1.
int following_weekday(int type, int today) {
    if (type == SB_DAILY)
        return (today + 1) % 7;
    if (type == SB_WEEKDAYS)
        return today >= 5 || today == 0 ? 1 : today + 1;
    if (type == SB_WEEKENDS && today == 6)
        return 0;
    if (type == SB_WEEKENDS && today == 0)
        return 6;
    return -1;
}

void add_candidate(SB_DISTANCE_LIST &list, const SB_DISTANCE &candidate) {
    if (list.count < SB_MAX_DISTANCES)
        list.distance[list.count++] = candidate;
}

struct Kind {
    const char *marker;
    const char *script;
};
std::optional<Kind> kind_of(int type) {
    constexpr Kind kinds[] = {{"poweroff", "/etc/init.d/poweroff"},
                              {"reboot", "/etc/init.d/reboot"},
                              {"startup", "/etc/init.d/startup"},
                              {"pw_sleep", "/etc/init.d/pw_sleep.sh"}};
    if (type < SB_SHUT_DOWN || type > SB_SLEEP)
        return std::nullopt;
    return kinds[type - 1];
}

struct Found {
    int day = 0, hour = 0, min = 0, schedule_type = SB_DAILY, year = 0, month = 0;
};

std::optional<Found> next_alarm(int type) {
    Found found;
    if (__get_next_alarm_day_from_now(type, &found.day, &found.hour, &found.min, &found.schedule_type,
                                      &found.year, &found.month) != 0)
        return std::nullopt;
    return found;
}

/// The clock's wake alarm for what was found, or for nothing.
rtc_wkalrm wake_alarm(const std::optional<Found> &found, bool enable, const struct tm &now) {
    rtc_wkalrm alarm{};
    alarm.enabled = found && enable;
    rtc_time &at = alarm.time;
    at.tm_mday = now.tm_mday, at.tm_mon = now.tm_mon, at.tm_year = now.tm_year;
    if (!found)
        return alarm;
    at.tm_min = found->min, at.tm_hour = found->hour;
    if (found->schedule_type == SB_ONE_TIME) {
        at.tm_mday = found->day, at.tm_mon = found->month - 1, at.tm_year = found->year - 1900;
        return alarm;
    }
    int weekday = found->day;
    if (weekday * minutes_a_day + found->hour * 60 + found->min <
        now.tm_wday * minutes_a_day + now.tm_hour * 60 + now.tm_min)
        weekday += 7;
    const struct tm date = days_after(now, std::max(0, weekday - now.tm_wday));
    at.tm_mday = date.tm_mday, at.tm_mon = date.tm_mon, at.tm_year = date.tm_year;
    at.tm_wday = found->day;
    return alarm;
}

} // namespace

int Set_Next_SB_Alarm(int enable, int type) {
    if (type == SB_START_UP)
        Set_Next_Startup_HWAlarm(enable, type);
    return Set_Next_Poweroff_Alarm(enable, type);
}

int Set_Next_Poweroff_Alarm(int enable, int type) {
    if (const auto kind = kind_of(type)) {
        Remove_Cmd_From_Crontab(kind->marker);
        if (const auto found = enable ? next_alarm(type) : std::nullopt)
            __set_poweroff_alarm(kind->script, found->day, found->hour, found->min, found->schedule_type,
                                 found->month);
    }
    return Reload_Crontab();
}

int Set_Next_Startup_HWAlarm(int enable, int type) {
    const LocalNow now = local_now();
    rtc_wkalrm alarm = wake_alarm(next_alarm(type), enable, now.fields);
    const Fd rtc = open_fd("/dev/rtc", O_RDONLY);
    return rtc && ioctl(rtc.get(), RTC_WKALM_SET, &alarm) == 0 ? 0 : -1;
}

int __get_next_alarm_day_from_now(int type, int *day, int *hour, int *min, int *repeat, int *year,
                                  int *month) {
    const LocalNow now = local_now();
    const std::vector<SB_ACTION> actions = read_actions(IniFile{schedule_file});
    if (actions.empty())
        return -1;
    SB_ACTION_LIST list{.count = static_cast<int>(actions.size())};
    std::ranges::copy(actions, list.action);
    SB_DISTANCE_LIST candidates;
    if (__get_time_distance_array(now.now, &now.fields, &list, type, &candidates) != 0)
        return -1;
    const int chosen = index_of_short_distance(&candidates);
    if (chosen < 0)
        return -1;
    const SB_DISTANCE &found = candidates.distance[chosen];
    store(repeat, found.schedule_type);
    store(year, found.year);
    store(month, found.month);
    store(day, found.day);
    store(hour, found.hour);
    store(min, found.min);
    return 0;
}

int __get_time_distance_array(time_t now, const struct tm *now_tm, const SB_ACTION_LIST *actions, int type,
                              SB_DISTANCE_LIST *out) {
    if (!out)
        return -1;
    out->count = 0;
    if (!now_tm || !actions)
        return -1;
    const int today = now_tm->tm_wday, hour = now_tm->tm_hour, minute = now_tm->tm_min;
    const int count = std::clamp(actions->count, 0, int{SB_MAX_ACTIONS});
    for (const SB_ACTION &action : std::span{actions->action, static_cast<size_t>(count)}) {
        if (action.action_type != type || action.enabled <= 0)
            continue;
        if (action.schedule_type == SB_ONE_TIME) {
            const time_t moment =
                local_moment(action.year, action.month, action.day, action.hour, action.min);
            // A moment beyond int's range of minutes is still far beyond the week.
            const auto minutes = static_cast<int>(std::min<time_t>((moment - now) / 60, INT_MAX));
            if (moment >= now)
                add_candidate(*out, {SB_ONE_TIME, action.year, action.month, action.day, action.hour,
                                     action.min, minutes});
            continue;
        }
        for (const int weekday :
             {target_weekday(action.schedule_type, today), following_weekday(action.schedule_type, today)})
            if (weekday >= 0)
                add_candidate(*out, {action.schedule_type, 0, 0, weekday, action.hour, action.min,
                                     time_distance(today, hour, minute, weekday, action.hour, action.min)});
    }
    return out->count > 0 ? 0 : -1;
}

int index_of_short_distance(const SB_DISTANCE_LIST *list) {
    const int count = list ? std::clamp(list->count, 0, int{SB_MAX_DISTANCES}) : 0;
    for (const int least : {1, 0}) {
        int chosen = -1;
        for (int i = 0; i < count; ++i) {
            const int distance = list->distance[i].distance;
            if (distance >= least && distance < minutes_a_week &&
                (chosen < 0 || distance < list->distance[chosen].distance))
                chosen = i;
        }
        if (chosen >= 0)
            return chosen;
    }
    // Callers' logs have always shown this line on standard output.
    std::puts("Impossible...");
    return -1;
}

int time_distance(int wday, int hour, int min, int target_wday, int target_hour, int target_min) {
    // Counted wide, and a distance beyond int's range is still far beyond the week.
    const auto minute_of_week = [](int day, int h, int m) {
        return int64_t{day} * minutes_a_day + int64_t{h} * 60 + m;
    };
    const int64_t distance =
        minute_of_week(target_wday, target_hour, target_min) - minute_of_week(wday, hour, min);
    return static_cast<int>(
        std::clamp<int64_t>(distance < 0 ? distance + minutes_a_week : distance, INT_MIN, INT_MAX));
}

void trans_to_mday(struct tm *now_tm, int target, int *mday) {
    if (!now_tm)
        return;
    const int64_t days = std::clamp<int64_t>(int64_t{target} - now_tm->tm_wday, 0, INT_MAX / 2);
    store(mday, days_after(*now_tm, static_cast<int>(days)).tm_mday);
}

int __set_poweroff_alarm(const char *command, int day, int hour, int min, int repeat, int month) {
    if (!command || has_line_break(command))
        return -1;
    const std::string line = repeat == SB_ONE_TIME
                                 ? fmt::format("{} {} {} {} * {}", min, hour, day, month, command)
                                 : fmt::format("{} {} * * {} {}", min, hour, day, command);
    return Add_Entry_To_Crondtab(line.c_str()) == 0 ? 0 : -1;
}
