#include <ostra/system/power_schedule.h>

#include "core/setting.h"
#include "support/c_api.h"
#include "support/calendar.h"
#include "support/digit_fields.h"
#include "system/schedule_store.h"

#include <algorithm>
#include <cstdlib>
#include <fmt/core.h>

using namespace ostra;

static_assert(sizeof(SB_OCCURRENCE) == 24);

namespace {

constexpr char skip_section[] = "Schedule Skip";
constexpr Number alert_time{"PowerManage", "Alert Time", 600};

constexpr int seconds_a_day = 86400;
constexpr int no_day = 128;
constexpr SB_OCCURRENCE empty_occurrence{no_day, 0, 0, 0, 0, 0};

constexpr bool is_empty(const SB_OCCURRENCE &occurrence) { return occurrence.wday_bit == no_day; }

/// The weekdays on which a schedule type repeats, bit d for weekday d.
constexpr int weekday_mask(int type) {
    switch (type) {
    case SB_WEEKDAYS:
        return 0x3E;
    case SB_WEEKENDS:
        return 0x41;
    case SB_DAILY:
        return 0x7F;
    default:
        return single_weekday(type) >= 0 ? 1 << single_weekday(type) : 0;
    }
}

/// Stored hours and minutes may be far out of range, so they are counted wide.
constexpr int64_t minute_of_day(int hour, int minute) { return int64_t{hour} * 60 + minute; }

/// 7 for anything but one bit of a weekday.
constexpr int weekday_of_bit(int bit) {
    for (int day = 0; day < 7; ++day)
        if (bit == 1 << day)
            return day;
    return 7;
}

/// The day, counted from last Sunday, of the next (or last) time that weekday `day` comes at hour:minute;
/// a time of today that is just now counts as both.
int day_index(int direction, int day, int hour, int minute, const struct tm &now) {
    const int today = now.tm_wday;
    const int64_t at = minute_of_day(hour, minute), now_at = minute_of_day(now.tm_hour, now.tm_min);
    if (direction == SB_NEXT)
        return today > day || (day == today && at < now_at) ? day + 7 : day;
    return today < day || (day == today && at > now_at) ? day - 7 : day;
}

int64_t seconds_of_week(int day, int hour, int minute) {
    return int64_t{day} * seconds_a_day + int64_t{hour} * 3600 + int64_t{minute} * 60;
}

int64_t distance(int direction, const SB_OCCURRENCE &occurrence, const struct tm &now) {
    const int day =
        day_index(direction, weekday_of_bit(occurrence.wday_bit), occurrence.hour, occurrence.min, now);
    return seconds_of_week(day, occurrence.hour, occurrence.min) -
           seconds_of_week(now.tm_wday, now.tm_hour, now.tm_min);
}

SB_OCCURRENCE build_occurrence(int direction, int bit, int hour, int minute, const struct tm &now) {
    const int day = day_index(direction, weekday_of_bit(bit), hour, minute, now);
    const struct tm date = days_after(now, day - now.tm_wday);
    return {bit, date.tm_year + 1900, date.tm_mon + 1, date.tm_mday, hour, minute};
}

SB_OCCURRENCE nearer(const SB_OCCURRENCE &a, const SB_OCCURRENCE &b, int direction, const struct tm &now) {
    if (is_empty(a) != is_empty(b))
        return is_empty(a) ? b : a;
    return std::abs(distance(direction, a, now)) >= std::abs(distance(direction, b, now)) ? b : a;
}

/// The key of an occurrence's minute, YYYYMMDDhhmm.
std::string skip_key(const SB_OCCURRENCE &occurrence) {
    return fmt::format("{}{:02d}{:02d}{:02d}{:02d}", occurrence.year, occurrence.month, occurrence.day,
                       occurrence.hour, occurrence.min);
}

/// The flags of a minute. Callers have always kept them as a signed byte, so they are read and written so.
/// The skip flags of one occurrence, under the key of its moment.
constexpr Number skip_flags_at{skip_section, "", 0, schedule_file};
Number skip_flags(const std::string &key) { return skip_flags_at.named(key); }

bool is_skipped(int mask, const SB_OCCURRENCE &occurrence, const IniFile &schedule) {
    const std::string key = skip_key(occurrence);
    const auto flags = static_cast<int8_t>(skip_flags(key).get(schedule));
    return (flags & mask) == mask;
}

/// The nearest occurrence of one action that is not skipped, within a week.
SB_OCCURRENCE candidate(const SB_ACTION &action, int direction, const IniFile &schedule,
                        const struct tm &now) {
    const int mask = weekday_mask(action.schedule_type);
    const int64_t at = minute_of_day(action.hour, action.min),
                  now_at = minute_of_day(now.tm_hour, now.tm_min);
    const bool today_counts = direction == SB_NEXT ? at > now_at : at <= now_at;
    for (int k = 0; k <= 7; ++k) {
        const int day = direction == SB_NEXT ? (now.tm_wday + k) % 7 : (now.tm_wday + 7 - k) % 7;
        if (!(mask & 1 << day) || (k == 0 && !today_counts))
            continue;
        const SB_OCCURRENCE occurrence = build_occurrence(direction, 1 << day, action.hour, action.min, now);
        if (!is_skipped(action.action_type, occurrence, schedule))
            return occurrence;
    }
    return empty_occurrence;
}

/// The skip flag of each kind, and whether an action of that kind is scheduled on a date at a time.
constexpr int skip_flag_of(int type) {
    return type == SB_SHUT_DOWN ? SB_SKIP_SHUT_DOWN
           : type == SB_RESTART ? SB_SKIP_RESTART
           : type == SB_SLEEP   ? SB_SKIP_SLEEP
                                : 0;
}

bool has_action_at(int flag, int weekday, int hour, int minute, const std::vector<SB_ACTION> &actions) {
    return std::ranges::any_of(actions, [&](const SB_ACTION &action) {
        return skip_flag_of(action.action_type) == flag && action.hour == hour && action.min == minute &&
               (weekday_mask(action.schedule_type) & 1 << weekday);
    });
}

} // namespace

void get_next_schedule(int *found_off, int *found_restart, int *found_sleep, int *found_on,
                       SB_OCCURRENCE *off, SB_OCCURRENCE *restart, SB_OCCURRENCE *sleep, SB_OCCURRENCE *on,
                       int direction) {
    const IniFile schedule{schedule_file};
    if (schedule_enabled.get(schedule) == 0)
        return;
    const LocalNow now = local_now();
    SB_OCCURRENCE nearest[4] = {empty_occurrence, empty_occurrence, empty_occurrence, empty_occurrence};
    bool found[4] = {};
    for (const SB_ACTION &action : read_actions(schedule)) {
        if (action.action_type < SB_SHUT_DOWN || action.action_type > SB_SLEEP)
            continue;
        const int kind = action.action_type - 1;
        const SB_OCCURRENCE next = candidate(action, direction, schedule, now.fields);
        nearest[kind] = found[kind] ? nearer(nearest[kind], next, direction, now.fields) : next;
        found[kind] = !is_empty(nearest[kind]);
    }
    const int order[] = {SB_SHUT_DOWN, SB_RESTART, SB_SLEEP, SB_START_UP};
    int *flags[] = {found_off, found_restart, found_sleep, found_on};
    SB_OCCURRENCE *occurrences[] = {off, restart, sleep, on};
    for (int i = 0; i < 4; ++i) {
        store(flags[i], found[order[i] - 1]);
        store(occurrences[i], nearest[order[i] - 1]);
    }
}

int64_t get_remaining_time(int direction, SB_OCCURRENCE occurrence) {
    const LocalNow now = local_now();
    return distance(direction, occurrence, now.fields) - now.fields.tm_sec;
}

int set_schedule_skip(int mask, int set, SB_OCCURRENCE occurrence) {
    const std::string key = skip_key(occurrence);
    const int old = skip_flags(key).get();
    const int updated = set == 1 ? old | mask : old & ~mask;
    if (!skip_flags(key).set(static_cast<int8_t>(updated)))
        return -EIO;
    update_schedule_skip();
    return 0;
}

int update_schedule_skip() {
    IniFile schedule = IniFile{schedule_file};
    const std::vector<std::string> keys = schedule.keys(skip_section);
    if (keys.empty())
        return -1;
    const std::vector<SB_ACTION> actions = read_actions(schedule);
    const time_t now = time(nullptr);
    for (const std::string &key : keys) {
        // The year is all the digits but the last eight.
        const auto digits =
            key.size() > 8 ? digit_fields(key, std::array{int(key.size()) - 8, 2, 2, 2, 2}) : std::nullopt;
        if (!digits)
            continue;
        const auto [year, month, day, hour, minute] = *digits;
        const time_t moment = local_moment(year, month, day, hour, minute);
        if (moment < now) {
            schedule.remove(skip_section, key);
            continue;
        }
        // The key's own clock time, also where a daylight-saving change moves the moment off it.
        const int weekday = local_time(moment).tm_wday;
        int flags = skip_flags(key).get(schedule);
        for (const int flag : {SB_SKIP_SHUT_DOWN, SB_SKIP_RESTART, SB_SKIP_SLEEP})
            if (!has_action_at(flag, weekday, hour, minute, actions))
                flags &= ~flag;
        schedule.set(skip_section, key, flags);
    }
    schedule.save();
    return -1;
}

int get_alert_time() { return alert_time.get(); }
