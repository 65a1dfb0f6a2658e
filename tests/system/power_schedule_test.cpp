/*
 * Checks the schedule that starts, stops, restarts or puts the device to sleep. Actions are stored
 * as numbered keys in a file of their own; from them the code works out the nearest occurrence,
 * writes crontab lines and sets the wake alarm of the hardware clock. The first tests cover the
 * distance arithmetic and the alarm, the middle ones storing, journal lines and ids, and the last
 * ones the next or last occurrence with its skips. Most tests stop the clock before asking for a
 * date, so that the expected days are fixed.
 */
#include <ostra/system.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fmt/core.h>
#include <linux/rtc.h>

namespace {

constexpr char schedule[] = "/etc/config/schedule_boot_setting";
constexpr char section[] = "Schedule Booting And Shutdown";
constexpr char crontab[] = "/etc/config/crontab";

/// A local time in the zone of the test, which is UTC unless it says otherwise.
time_t at(int year, int month, int day, int hour, int minute, int second = 0) {
    // struct tm counts months from 0 and years from 1900. The -1 leaves it to mktime to find out
    // whether daylight saving applies.
    struct tm fields {
        .tm_sec = second, .tm_min = minute, .tm_hour = hour, .tm_mday = day, .tm_mon = month - 1,
        .tm_year = year - 1900, .tm_isdst = -1
    };
    return mktime(&fields);
}

// Uses the reentrant call, so that two results can be held side by side without sharing a static
// buffer.
struct tm local(time_t moment) {
    struct tm fields {};
    localtime_r(&moment, &fields);
    return fields;
}

void in_zone(const char *zone) {
    setenv("TZ", zone, 1);
    // localtime_r need not look at TZ again by itself, so the new zone is loaded here.
    tzset();
}

/// Stores actions as the accessors of the first generation would.
void add_action(int n, int type, int repeat, int hour, int minute, int enabled = 1) {
    for (const auto &[key, value] : {std::pair{"Enabled", enabled},
                                     {"Action Type", type},
                                     {"Schedule Type", repeat},
                                     {"Schedule Hours", hour},
                                     {"Schedule Mins", minute}})
        rig::set(section, fmt::format("Action {} {}", n, key), std::to_string(value), schedule);
    // The count becomes the number of the action just stored, so actions have to be added in
    // ascending order or the later ones drop out.
    rig::set(section, "Count", std::to_string(n), schedule);
}

/// The bytes that the clock's driver is given.
std::vector<unsigned char> wake_alarm(unsigned char enabled, const rtc_time &time) {
    rtc_wkalrm alarm;
    // Clears the padding as well, since the record is compared byte by byte with what the driver
    // received.
    std::memset(&alarm, 0, sizeof alarm);
    alarm.enabled = enabled;
    alarm.time = time;
    const auto *bytes = reinterpret_cast<const unsigned char *>(&alarm);
    return {bytes, bytes + sizeof alarm};
}

} // namespace

TEST(PowerSchedule, ArmsTheNearestOccurrenceWithinAWeek) {
    struct Case {
        const char *what;
        time_t now;
        std::vector<SB_ACTION> actions;
        // For a repeating action the first number is a weekday, with 0 for Sunday. For a one-time
        // action it is the day of the month, so the 5 in the last case means 5 March. The distance
        // is in minutes.
        int weekday, hour, distance; // of the chosen candidate; -1 for none
    };
    // Daily at 22:00, seen on Tuesday at 23:00, is next due on Wednesday after 1440 - 60 = 1380
    // minutes. An action due this very minute has the distance 0 and gives way to any other
    // candidate, but is chosen when it is alone. A one-time action exactly 10080 minutes ahead is
    // already outside the week.
    const Case cases[] = {
        // 2025-03-04 is a Tuesday, 2025-03-07 a Friday, 2025-03-08 a Saturday and 2025-03-09 a Sunday.
        {"daily, its time passed",
         at(2025, 3, 4, 23, 0),
         {{SB_SHUT_DOWN, SB_DAILY, 0, 0, 0, 22, 0, 1}},
         3,
         22,
         1380},
        {"weekdays on a Friday evening",
         at(2025, 3, 7, 23, 0),
         {{SB_SHUT_DOWN, SB_WEEKDAYS, 0, 0, 0, 22, 0, 1}},
         1,
         22,
         2 * 1440 + 1380},
        {"weekdays on a Saturday",
         at(2025, 3, 8, 9, 0),
         {{SB_SHUT_DOWN, SB_WEEKDAYS, 0, 0, 0, 22, 0, 1}},
         1,
         22,
         2 * 1440 + 780},
        {"weekends on a Sunday evening",
         at(2025, 3, 9, 23, 0),
         {{SB_SHUT_DOWN, SB_WEEKENDS, 0, 0, 0, 22, 0, 1}},
         6,
         22,
         5 * 1440 + 1380},
        {"due now, beside another",
         at(2025, 3, 4, 22, 0),
         {{SB_SHUT_DOWN, SB_EVERY_TUESDAY, 0, 0, 0, 22, 0, 1},
          {SB_SHUT_DOWN, SB_EVERY_FRIDAY, 0, 0, 0, 1, 0, 1}},
         5,
         1,
         2 * 1440 + 180},
        {"due now, alone",
         at(2025, 3, 4, 22, 0),
         {{SB_SHUT_DOWN, SB_EVERY_TUESDAY, 0, 0, 0, 22, 0, 1}},
         2,
         22,
         0},
        {"switched off", at(2025, 3, 4, 21, 0), {{SB_SHUT_DOWN, SB_DAILY, 0, 0, 0, 22, 0, 0}}, -1, 0, 0},
        {"another kind", at(2025, 3, 4, 21, 0), {{SB_RESTART, SB_DAILY, 0, 0, 0, 22, 0, 1}}, -1, 0, 0},
        {"one time, a week ahead",
         at(2025, 3, 4, 21, 0),
         {{SB_SHUT_DOWN, SB_ONE_TIME, 2025, 3, 11, 21, 0, 1}},
         -1,
         0,
         0},
        {"one time, passed",
         at(2025, 3, 4, 21, 0),
         {{SB_SHUT_DOWN, SB_ONE_TIME, 2025, 3, 4, 20, 0, 1}},
         -1,
         0,
         0},
        {"one time, tomorrow",
         at(2025, 3, 4, 21, 0),
         {{SB_SHUT_DOWN, SB_ONE_TIME, 2025, 3, 5, 21, 30, 1}},
         5,
         21,
         1470},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SB_ACTION_LIST actions{.count = static_cast<int>(c.actions.size())};
        std::copy(c.actions.begin(), c.actions.end(), actions.action);
        const struct tm now = local(c.now);
        SB_DISTANCE_LIST candidates;
        const int listed = __get_time_distance_array(c.now, &now, &actions, SB_SHUT_DOWN, &candidates);
        // The candidates are looked at only if listing them succeeded; a failure counts as no
        // choice, just like an empty list.
        const int chosen = listed == 0 ? index_of_short_distance(&candidates) : -1;
        // Stops before the fields are compared if a candidate was found where none is expected, or
        // the reverse.
        ASSERT_EQ(chosen >= 0, c.weekday >= 0);
        if (chosen < 0)
            continue;
        const SB_DISTANCE &found = candidates.distance[chosen];
        EXPECT_EQ(found.day, c.weekday);
        EXPECT_EQ(found.hour, c.hour);
        EXPECT_EQ(found.distance, c.distance);
    }
    // A one-time action so far ahead that its distance in minutes wraps round int's range.
    const time_t now = at(2025, 3, 4, 21, 0);
    // The action lies 2^32 + 100 minutes ahead. Cut down to 32 bits that would be 100, and a date
    // thousands of years away would look due within two hours.
    const struct tm now_tm = local(now), far = local(now + ((int64_t{1} << 32) + 100) * 60);
    SB_ACTION_LIST actions{.count = 1};
    actions.action[0] = {SB_SHUT_DOWN, SB_ONE_TIME, far.tm_year + 1900, far.tm_mon + 1,
                         far.tm_mday,  far.tm_hour, far.tm_min,         1};
    SB_DISTANCE_LIST candidates;
    ASSERT_EQ(__get_time_distance_array(now, &now_tm, &actions, SB_SHUT_DOWN, &candidates), 0);
    // Listing succeeds, but no candidate may be chosen, because the true distance is far beyond a
    // week.
    EXPECT_EQ(index_of_short_distance(&candidates), -1);

    // From Tuesday 23:00 to Tuesday 22:00 the target has just passed, so the distance runs on to
    // the next week: 10080 - 60 = 10020 minutes.
    EXPECT_EQ(time_distance(2, 23, 0, 2, 22, 0), 10080 - 60);
    // Multiplying this hour by 60 in an int would overflow and might land inside the week by
    // chance.
    EXPECT_GE(time_distance(2, 23, 0, 2, INT_MAX, 0), 10080) << "an hour far out of range is not in the week";
    EXPECT_EQ(index_of_short_distance(nullptr), -1);
    EXPECT_EQ(__get_time_distance_array(0, nullptr, nullptr, 1, nullptr), -1);
}

TEST(PowerSchedule, WritesCrontabLinesThatCronTakes) {
    // Busybox acts as the command whose name it is called by, so this link makes it the crontab
    // program. It needs the folder below for its tables.
    rig::put_link("/usr/bin/crontab", "/bin/busybox");
    rig::put_folder("/tmp/cron/crontabs");
    // The first line belongs to another job and has to survive; the second is an old line of the
    // schedule that has to be replaced.
    rig::put(crontab, "0 4 * * * /sbin/clean_tmp\n1 2 * * * /etc/init.d/poweroff\n");
    rig::stop_clock(at(2025, 3, 1, 12, 0)); // a Saturday
    add_action(1, SB_SHUT_DOWN, SB_EVERY_SUNDAY, 7, 5);
    add_action(2, SB_START_UP, SB_ONE_TIME, 18, 30);
    for (const auto &[key, value] : {std::pair{"year", 2025}, {"month", 3}, {"day", 3}})
        rig::set(section, fmt::format("Action 2 One Time {}", key), std::to_string(value), schedule);
    // An ordinary file is enough for the device to be opened; the handler below answers the
    // request in place of a driver.
    rig::put("/dev/rtc", "");
    std::vector<unsigned char> alarm;
    rig::on_ioctl([&](const rig::Ioctl &call) -> std::optional<int> {
        if (call.path != "/dev/rtc" || call.request != RTC_WKALM_SET)
            return std::nullopt;
        const auto *bytes = static_cast<const unsigned char *>(call.argument);
        // Copies the bytes during the call, because the argument belongs to the caller and may be
        // gone once it returns.
        alarm.assign(bytes, bytes + sizeof(rtc_wkalrm));
        return 0;
    });

    EXPECT_EQ(Set_Next_SB_Alarm(1, SB_SHUT_DOWN), 0);
    EXPECT_EQ(Set_Next_SB_Alarm(1, SB_START_UP), 0);
    // The weekly action becomes minute 5, hour 7 and weekday 0. The one-time action names its day
    // and month, 3 March, and leaves the weekday open.
    EXPECT_EQ(rig::content(crontab),
              "0 4 * * * /sbin/clean_tmp\n5 7 * * 0 /etc/init.d/poweroff\n30 18 3 3 * /etc/init.d/startup\n");
    // Writing the file is not enough: cron works from its own table, which has to hold the same
    // lines.
    EXPECT_EQ(rig::content("/tmp/cron/crontabs/admin"), rig::content(crontab));

    // The fields are second, minute, hour, day, month from 0 and year from 1900, so this is 18:30
    // on 3 March 2025. The weekday stays 0 for a one-time action.
    EXPECT_EQ(alarm, wake_alarm(1, {0, 30, 18, 3, 2, 125, 0, 0, 0}));
    EXPECT_EQ(Set_Next_SB_Alarm(0, SB_START_UP), 0);
    // Switching off sends the same time with the enabled byte cleared, and takes only the startup
    // line out of the crontab.
    EXPECT_EQ(alarm, wake_alarm(0, {0, 30, 18, 3, 2, 125, 0, 0, 0}));
    EXPECT_EQ(rig::content(crontab), "0 4 * * * /sbin/clean_tmp\n5 7 * * 0 /etc/init.d/poweroff\n");
    rig::set(section, "Count", "0", schedule);
    EXPECT_EQ(Set_Next_SB_Alarm(1, SB_START_UP), 0);
    // Without an action there is no time to send, so the alarm is disabled with midnight of 1
    // March, the day at which the clock is stopped.
    EXPECT_EQ(alarm, wake_alarm(0, {0, 0, 0, 1, 2, 125, 0, 0, 0}));

    // The comma expression sets errno and then yields -1, as a failing ioctl would.
    rig::on_ioctl([](const rig::Ioctl &) -> std::optional<int> { return errno = EINVAL, -1; });
    EXPECT_EQ(Set_Next_Startup_HWAlarm(1, SB_START_UP), -1);
    rig::erase("/dev/rtc");
    EXPECT_EQ(Set_Next_Startup_HWAlarm(1, SB_START_UP), -1);
}

TEST(PowerSchedule, StepsByCalendarDaysAcrossADaylightSavingChange) {
    in_zone("Europe/Berlin");
    struct tm now = local(at(2025, 3, 29, 23, 30)); // a Saturday; clocks go forward in the night to Monday
    int day = 0;
    // Monday is 1, and the 7 moves it to the coming week: from Saturday, 6, that is 8 - 6 = 2
    // days, so 29 becomes 31. Adding 48 hours in seconds to 23:30 would end at 00:30 on 1 April,
    // because one of these days has only 23 hours.
    trans_to_mday(&now, 1 + 7, &day);
    EXPECT_EQ(day, 31);
    // The smallest int also shows that the difference of the weekdays must not overflow.
    trans_to_mday(&now, INT_MIN, &day);
    EXPECT_EQ(day, 29) << "a weekday before today's is today";

    rig::stop_clock(at(2025, 3, 29, 23, 30));
    add_action(1, SB_START_UP, SB_EVERY_MONDAY, 23, 0);
    rig::put("/dev/rtc", "");
    rtc_wkalrm alarm{};
    rig::on_ioctl([&](const rig::Ioctl &call) -> std::optional<int> {
        std::memcpy(&alarm, call.argument, sizeof alarm);
        return 0;
    });
    // Takes the same step through the whole path, from the stored action to the record given to
    // the driver.
    EXPECT_EQ(Set_Next_Startup_HWAlarm(1, SB_START_UP), 0);
    EXPECT_EQ(alarm.time.tm_mday, 31);
    // For a repeating action the weekday is filled in, unlike for the one-time action in the
    // crontab test.
    EXPECT_EQ(alarm.time.tm_wday, 1);
    EXPECT_EQ(alarm.time.tm_hour, 23);
}

TEST(PowerSchedule, AnActionIsWrittenInOneStep) {
    // Counts how often the schedule file is replaced. One replacement for all the keys of an
    // action means that a reader never sees it half written.
    const rig::Replacements replaced{schedule};
    EXPECT_EQ(Set_SB_Action_V2(2, SB_ACTION{SB_SLEEP, SB_ONE_TIME, 2026, 3, 9, 22, 30, 1, 7}), 0);
    EXPECT_EQ(replaced.count(), 1);
    EXPECT_EQ(Set_SB_Action(2, 0, SB_SHUT_DOWN, SB_DAILY, 6, 15), 0);
    EXPECT_EQ(replaced.count(), 2);
    SB_ACTION read{};
    EXPECT_EQ(Get_SB_Action_V2(2, &read), 0);
    // The older setter changed the flag, type, repetition, hour and minute. The date and the id 7
    // come from the call before it and must outlive the second one.
    EXPECT_EQ(std::vector<int>({read.enabled, read.action_type, read.schedule_type, read.year, read.month,
                                read.day, read.hour, read.min, read.uname}),
              std::vector<int>({0, SB_SHUT_DOWN, SB_DAILY, 2026, 3, 9, 6, 15, 7}));
    // The first generation of setters leaves the keys of the later fields alone.
    EXPECT_EQ(Set_SB_Action(4, 1, SB_RESTART, SB_WEEKDAYS, 5, 0), 0);
    EXPECT_EQ(rig::setting(section, "Action 4 Schedule Hours", schedule), "5");
    // Searches the raw file, since reading the action through a getter would give a default and
    // hide whether the key exists.
    EXPECT_EQ(rig::content(schedule).find("Action 4 Uname"), std::string::npos);
}

TEST(PowerSchedule, TellsOfChangesOnlyWhenThereAreSome) {
    SB_ACTION action{SB_RESTART, SB_ONE_TIME, 2025, 6, 1, 8, 5, 1, 4};
    EXPECT_EQ(Set_SB_Action_V2(1, action), 0);
    // Only the id differs now, which does not count as a change: nothing is told, and the id read
    // back further down is still 4.
    action.uname = 9;
    EXPECT_EQ(Set_SB_Action_V2(1, action), 0);
    EXPECT_EQ(Set_SB_Action(1, 1, SB_RESTART, SB_ONE_TIME, 8, 5), 0);
    EXPECT_EQ(Set_SB_Action(1, 0, SB_RESTART, SB_ONE_TIME, 8, 5), 0);
    EXPECT_EQ(Set_SB_Action(2, 1, SB_SLEEP, SB_EVERY_FRIDAY, 23, 0), 0);
    const rig::Lines journal = rig::journal();
    // Five calls leave three lines: the new one-time action, its switching off and the new weekly
    // action. The change of id and the repeated values are silent. The assertion guards the
    // indexing below.
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_HAS(journal[0], "A007 37");
    // A one-time action is told with its date, while a repeating one, as in the last line, is told
    // with the name of its repetition.
    EXPECT_HAS(journal[0], "\"Power Schedule\" Restart \"One Time\" 2025-06-01 08 05");
    EXPECT_HAS(journal[1], "A007 16");
    EXPECT_HAS(journal[1], "\"Power Schedule\" Restart");
    EXPECT_HAS(journal[2], "A007 15");
    EXPECT_HAS(journal[2], "\"Power Schedule\" Sleep \"Every Friday\" 23 00");

    SB_ACTION read{};
    EXPECT_EQ(Get_SB_Action_V2(1, &read), 0);
    EXPECT_EQ(read.uname, 4);
    EXPECT_EQ(read.enabled, 0);
    int hours = 0, type = 0;
    // Action 3 was never stored, so the defaults come back: a start-up at 7. A null pointer skips
    // a field that the caller does not want.
    Get_SB_Action(3, nullptr, &type, nullptr, &hours, nullptr);
    EXPECT_EQ(type, SB_START_UP);
    EXPECT_EQ(hours, 7);

    char name[16];
    EXPECT_EQ(_convert_nc_schedule_type(SB_ONE_TIME, name, sizeof name), 0);
    EXPECT_STREQ(name, "One Time");
    EXPECT_EQ(_convert_nc_action_type(5, name, sizeof name), -1);
    // An unknown type is refused without touching the buffer, so the name from the call before is
    // still there.
    EXPECT_STREQ(name, "One Time");

    const rig::ReadOnly settings;
    // Changes the action so that there is something to write, which the read-only settings then
    // refuse.
    action.hour = 9;
    EXPECT_EQ(Set_SB_Action_V2(1, action), -1);
    EXPECT_EQ(Set_SB_Action(1, 1, SB_RESTART, SB_DAILY, 8, 5), -1);
    // The lines read earlier are no longer in the journal, so this one is all that the two failed
    // calls left.
    EXPECT_EQ(rig::journal().size(), 1u);
}

TEST(PowerSchedule, FindsActionsByTheirIds) {
    EXPECT_EQ(Get_SB_New_Uname(), 1);
    for (const auto &[n, uname] : {std::pair{1, 1}, {2, 4}, {3, 2}})
        rig::set(section, fmt::format("Action {} Uname", n), std::to_string(uname), schedule);
    rig::set(section, "Count", "3", schedule);
    rig::set(section, "Action 3 Schedule Hours", "9", schedule);
    // The new id is one above the highest in use, 4 + 1 = 5; the unused 3 is not given out.
    EXPECT_EQ(Get_SB_New_Uname(), 5);
    SB_ACTION action{};
    // The result is the number of the action, 3, which need not equal its id, 2. A result of 0
    // means not found, so numbering has to start at 1.
    EXPECT_EQ(Get_SB_Action_By_Uname(2, &action), 3);
    EXPECT_EQ(action.uname, 2);
    EXPECT_EQ(action.hour, 9);
    EXPECT_EQ(Get_SB_Action_By_Uname(7, &action), 0);
    EXPECT_EQ(action.hour, 7); // the record holds the defaults, not the last action read
    EXPECT_EQ(action.action_type, SB_START_UP);
    EXPECT_EQ(Get_SB_Action_By_Uname(2, nullptr), 0);

    // A damaged count is read as the most that a schedule holds.
    rig::set(section, "Count", "2147483647", schedule);
    // The search has to end at the capacity of the schedule, or it would run through two thousand
    // million keys.
    EXPECT_EQ(Get_SB_New_Uname(), 5);
    EXPECT_EQ(Get_SB_Action_By_Uname(9, &action), 0);
}

TEST(ScheduleOccurrences, AreTheNextOrLastThatIsNotSkipped) {
    // The 20 seconds matter for the remaining time checked below.
    rig::stop_clock(at(2025, 3, 3, 22, 0, 20)); // a Monday
    rig::set(section, "Enabled", "1", schedule);
    // The last argument stores the action with its own flag off, and it is found below all the
    // same. The Enabled key of the whole section is what stops the search at the end.
    add_action(1, SB_SHUT_DOWN, SB_DAILY, 23, 0, 0);
    add_action(2, SB_SLEEP, SB_ONE_TIME, 23, 0);

    int off = -1, restart = -1, sleeping = -1, on = -1;
    SB_OCCURRENCE next_off, next_restart, next_sleep, next_on;
    get_next_schedule(&off, &restart, &sleeping, &on, &next_off, &next_restart, &next_sleep, &next_on,
                      SB_NEXT);
    EXPECT_EQ(off, 1);
    EXPECT_EQ(restart + sleeping + on, 0);
    // 128 lies above the bits of the seven weekdays. The one-time sleep was given no date here,
    // and its result stays 0.
    EXPECT_EQ(next_sleep.wday_bit, 128);
    // The bit is 1 shifted by the weekday: Sunday 0x01, Monday 0x02, Tuesday 0x04.
    EXPECT_EQ(next_off.wday_bit, 0x02);
    EXPECT_EQ(next_off.day, 3);
    // From 22:00:20 to 23:00:00 there are 3580 seconds, so the seconds of the current time are
    // taken into account.
    EXPECT_EQ(get_remaining_time(SB_NEXT, next_off), 3600 - 20);
    // An hour this large overflows an int when turned into seconds; the result still has to lie
    // beyond a week.
    EXPECT_GT(get_remaining_time(SB_NEXT, {0x02, 2025, 3, 3, INT_MAX, 0}), 7 * 86400);

    get_next_schedule(&off, nullptr, nullptr, nullptr, &next_off, nullptr, nullptr, nullptr, SB_LAST);
    // Looking back from Monday 22:00, today's 23:00 has not come yet, so the last occurrence is
    // that of Sunday, 2 March. Kinds that are not wanted are passed as null.
    EXPECT_EQ(next_off.wday_bit, 0x01);
    EXPECT_EQ(next_off.day, 2);

    get_next_schedule(&off, nullptr, nullptr, nullptr, &next_off, nullptr, nullptr, nullptr, SB_NEXT);
    EXPECT_EQ(set_schedule_skip(SB_SKIP_SHUT_DOWN, 1, next_off), 0);
    get_next_schedule(&off, nullptr, nullptr, nullptr, &next_off, nullptr, nullptr, nullptr, SB_NEXT);
    // With Monday's occurrence skipped, the search moves on to Tuesday, 4 March.
    EXPECT_EQ(next_off.wday_bit, 0x04);
    EXPECT_EQ(next_off.day, 4);

    rig::set(section, "Enabled", "0", schedule);
    // The odd day serves as a mark: with the schedule switched off, the record must not be written
    // at all.
    next_off.day = 99;
    get_next_schedule(&off, nullptr, nullptr, nullptr, &next_off, nullptr, nullptr, nullptr, SB_NEXT);
    EXPECT_EQ(next_off.day, 99);
}

TEST(ScheduleOccurrences, TidyingDropsPastSkipsAndThoseOfNoAction) {
    rig::stop_clock(at(2025, 3, 3, 22, 0)); // a Monday
    add_action(1, SB_SHUT_DOWN, SB_DAILY, 23, 0);
    // A key is a date and time down to the minute, and its value has one bit for each kind of
    // action. The first has all three bits set, the second names a minute without an action and
    // the third lies in the past.
    for (const auto &[key, flags] :
         {std::pair{"202503032300", "7"}, {"202503032330", "1"}, {"202503011200", "1"}})
        rig::set("Schedule Skip", key, flags, schedule);
    EXPECT_EQ(update_schedule_skip(), -1);
    // Only a shutdown takes place at 23:00, so 7 shrinks to its bit, 1.
    EXPECT_EQ(rig::setting("Schedule Skip", "202503032300", schedule), "1");
    EXPECT_EQ(rig::setting("Schedule Skip", "202503032330", schedule), "0");
    // A skip in the past is removed with its key, while one to come without an action keeps its
    // key with the value 0.
    EXPECT_EQ(rig::setting("Schedule Skip", "202503011200", schedule), rig::missing);

    // A damaged key whose year no int holds is left alone, as other keys that name no minute are.
    rig::set("Schedule Skip", "99999999999903032300", "1", schedule);
    EXPECT_EQ(update_schedule_skip(), -1);
    EXPECT_EQ(rig::setting("Schedule Skip", "99999999999903032300", schedule), "1");

    // Clocks go from 02:00 to 03:00 on 2025-03-30 here, yet a skip of a 02:30 action is kept.
    in_zone("Europe/Berlin");
    add_action(2, SB_SLEEP, SB_EVERY_SUNDAY, 2, 30);
    // 02:30 does not exist on that day. Normalising it through mktime would give another hour,
    // which would no longer match the action, and the skip would be lost.
    rig::set("Schedule Skip", "202503300230", "4", schedule);
    EXPECT_EQ(update_schedule_skip(), -1);
    EXPECT_EQ(rig::setting("Schedule Skip", "202503300230", schedule), "4");

    const SB_OCCURRENCE tuesday{0x04, 2025, 3, 4, 23, 0};
    // A skip for a shutdown and a restart is asked for, but no restart is scheduled at that time,
    // so only the shutdown's bit is stored.
    EXPECT_EQ(set_schedule_skip(SB_SKIP_SHUT_DOWN | SB_SKIP_RESTART, 1, tuesday), 0);
    EXPECT_EQ(rig::setting("Schedule Skip", "202503042300", schedule), "1");
    const rig::ReadOnly settings;
    // Taking a skip back also has to write the file, so it fails as well when the settings are
    // read-only.
    EXPECT_EQ(set_schedule_skip(SB_SKIP_SHUT_DOWN, 0, tuesday), -EIO);
}
