/*
 * Checks how the update notice's line in the crontab is rewritten: one call writes an older form
 * that lists the channels switched on, the other a newer form at a minute taken from the clock.
 * The tests seed the crontab and compare the whole file afterwards, so that another job's line
 * must survive, along with the install commands that were run. The last test hands the result to
 * busybox crond.
 */
#include <ostra/notify.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

namespace {

constexpr char crontab[] = "/etc/config/crontab";
constexpr char install[] = "/usr/bin/crontab /etc/config/crontab -c /tmp/cron/crontabs";
constexpr char other_job[] = "0 3 * * * /sbin/backup\n";

} // namespace

TEST(UpdateNotice, ResetWritesTheOlderLineForTheChannelsSwitchedOn) {
    rig::stand_in("/usr/bin/crontab");
    rig::put(crontab, std::string{other_job} + "5 9,21 * * * /sbin/notify_update --nc 1>/dev/null 2>&1\n");
    EXPECT_EQ(Reset_Notify_Update_Crontab(), 0);
    EXPECT_EQ(rig::content(crontab),
              std::string{other_job} + "0 9,21 * * * /sbin/notify_update -m -s -p 1>/dev/null 2>&1\n");
    EXPECT_COMMANDS(install);

    // Each channel owns one option: mail -m, SMS -s and push -p. With all three off, no line is
    // left.
    Set_SMTP_FW_Update(0);
    EXPECT_EQ(Reset_Notify_Update_Crontab(), 0);
    EXPECT_EQ(rig::content(crontab),
              std::string{other_job} + "0 9,21 * * * /sbin/notify_update -s -p 1>/dev/null 2>&1\n");
    Set_SMS_FW_Update(0);
    Set_Push_Notification_FW_Update(0);
    EXPECT_EQ(Reset_Notify_Update_Crontab(), 0);
    EXPECT_EQ(rig::content(crontab), other_job);
    EXPECT_COMMANDS(install, install);

    rig::stand_in("/usr/bin/crontab", {.status = 2});
    EXPECT_EQ(Reset_Notify_Update_Crontab(), 2 << 8);
    rig::erase(crontab);
    EXPECT_EQ(Reset_Notify_Update_Crontab(), 2 << 8);
    // One install is expected for two calls: without a crontab the call ends before it, though it
    // returns the same 2 << 8 as the failed install.
    EXPECT_COMMANDS(install);
}

TEST(UpdateNotice, InitPutsTheNewerLineAtTheUnitsOwnMinuteOnce) {
    rig::stand_in("/usr/bin/crontab");
    const std::string older = "0 9,21 * * * /sbin/notify_update -m 1>/dev/null 2>&1\n";
    rig::put(crontab, other_job + older);
    // 1699999980 is a multiple of 60, so the remainder is 37, which becomes the minute.
    rig::stop_clock(1699999980 + 37);
    EXPECT_EQ(Init_Notify_Update_Crontab(), 0);
    const std::string newer = "37 9,21 * * * /sbin/notify_update --nc 1>/dev/null 2>&1\n";
    EXPECT_EQ(rig::content(crontab), other_job + newer);
    EXPECT_COMMANDS(install);

    // A newer line that is already there keeps its minute 37 although the clock now gives 40, and
    // nothing is installed again.
    rig::stop_clock(1699999980 + 40);
    EXPECT_EQ(Init_Notify_Update_Crontab(), 0);
    EXPECT_EQ(rig::content(crontab), other_job + newer);
    EXPECT_COMMANDS();

    // A newer line at minute 10 is no older line; the time is taken whole, also past 2038.
    const std::string at_ten = "10 9,21 * * * /sbin/notify_update --nc 1>/dev/null 2>&1\n";
    rig::put(crontab, at_ten);
    EXPECT_EQ(Init_Notify_Update_Crontab(), 0);
    EXPECT_EQ(rig::content(crontab), at_ten);
    // The minute is the time modulo 60, with 0 raised to 1: 0 gives 1 and 59 stays 59. 4102444800
    // is also a multiple of 60 but does not fit a signed 32-bit number.
    for (const auto &[now, minute] :
         {std::pair{1699999980L, "1"}, {4102444800L + 59, "59"}, {4102444800L, "1"}}) {
        // With both forms present, one new line replaces the two.
        rig::put(crontab, "0 9,21 * * * /sbin/notify_update -m -s 1>/dev/null 2>&1\n" + at_ten);
        rig::stop_clock(now);
        EXPECT_EQ(Init_Notify_Update_Crontab(), 0);
        EXPECT_EQ(rig::content(crontab),
                  std::string{minute} + " 9,21 * * * /sbin/notify_update --nc 1>/dev/null 2>&1\n");
    }
    rig::put(crontab, "");
    EXPECT_EQ(Init_Notify_Update_Crontab(), 0);
    EXPECT_EQ(rig::content(crontab), "1 9,21 * * * /sbin/notify_update --nc 1>/dev/null 2>&1\n");
    rig::commands();

    rig::erase(crontab);
    rig::put_folder(crontab);
    // A folder in the crontab's place cannot be read as a file, so the call fails before the
    // install.
    EXPECT_EQ(Init_Notify_Update_Crontab(), 1 << 8);
    EXPECT_COMMANDS();
}

TEST(UpdateNotice, RealCrondTakesTheLines) {
    rig::put(crontab, "0 9,21 * * * /sbin/notify_update -m 1>/dev/null 2>&1\n");
    rig::put("/usr/bin/crontab", "#!/bin/sh\nexec busybox crontab \"$@\"\n", 0755);
    rig::put_folder("/tmp/cron/crontabs");
    rig::stop_clock(1699999980 + 37);
    EXPECT_EQ(Init_Notify_Update_Crontab(), 0);
    rig::shell("timeout 1 busybox crond -f -l 0 -L /tmp/crond.log -c /tmp/cron/crontabs");
    // crond shows the minutes and hours that it parsed as rows of bits.
    const std::string parsed = rig::content("/tmp/crond.log");
    // The first row has 60 places with minute 37 set, the second 24 places with hours 9 and 21
    // set.
    EXPECT_HAS(parsed, std::string(37, '0') + "1" + std::string(22, '0') + "\n000000000100000000000100\n");
    EXPECT_LACKS(parsed, "parse error");
}
