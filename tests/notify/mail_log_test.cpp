#include <ostra/notify.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char log_file[] = "/etc/logs/mailog";
constexpr char lock_file[] = "/etc/logs/mailog.LCK";

std::string stored(int count, const std::vector<ALERT_MAIL_RECORD> &records) {
    std::string bytes(reinterpret_cast<const char *>(&count), sizeof count);
    for (const ALERT_MAIL_RECORD &record : records)
        bytes.append(reinterpret_cast<const char *>(&record), sizeof record);
    return bytes;
}

ALERT_MAIL_RECORD record(const char *first, const char *second = "", const char *third = "") {
    ALERT_MAIL_RECORD made{};
    std::strcpy(made.first, first);
    std::strcpy(made.second, second);
    std::strcpy(made.third, third);
    return made;
}

bool same(const ALERT_MAIL_RECORD &a, const ALERT_MAIL_RECORD &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

TEST(MailLog, AppendsRecordsAndReadsThemOutOldestFirst) {
    rig::put_folder("/etc/logs");
    const std::string long_first(60, 'f');
    EXPECT_EQ(Send_Alert_Mail_To_Queue(long_first.c_str(), "two", "three"), 0);
    EXPECT_EQ(Send_Alert_Mail_To_Queue("b", nullptr, "c"), 0);
    EXPECT_EQ(Send_Alert_Mail_To_Queue("c", "", ""), 0);
    const ALERT_MAIL_RECORD first = record(std::string(49, 'f').c_str(), "two", "three");
    EXPECT_EQ(rig::content(log_file), stored(3, {first, record("b", "", "c"), record("c")}));
    EXPECT_FALSE(rig::present(lock_file));

    ALERT_MAIL_RECORD out[5];
    EXPECT_EQ(Read_Alert_Mail_From_Queue(out, 0), 3);
    EXPECT_EQ(Read_Alert_Mail_From_Queue(out, 2), 0);
    EXPECT_TRUE(same(out[0], first));
    EXPECT_TRUE(same(out[1], record("b", "", "c")));
    EXPECT_EQ(rig::content(log_file), stored(1, {record("c")}));

    Send_Alert_Mail_To_Queue("d", "", "");
    std::memset(out, 0x55, sizeof out);
    EXPECT_EQ(Read_Alert_Mail_From_Queue(out, 5), 0);
    EXPECT_TRUE(same(out[0], record("c")));
    EXPECT_TRUE(same(out[1], record("d")));
    EXPECT_EQ(rig::content(log_file), stored(0, {}));
    EXPECT_EQ(Read_Alert_Mail_From_Queue(out, 0), 0);
    EXPECT_EQ(Read_Alert_Mail_From_Queue(nullptr, 1), -1);
    EXPECT_EQ(Read_Alert_Mail_From_Queue(out, -1), -1);
}

TEST(MailLog, DamagedLogsAreNeitherAddedToNorHalfRead) {
    rig::put_folder("/etc/logs");
    // An empty log holds no records yet.
    rig::put(log_file, "");
    EXPECT_EQ(Send_Alert_Mail_To_Queue("a", "", ""), 0);
    EXPECT_EQ(rig::content(log_file), stored(1, {record("a")}));

    // A count that its records do not bear out.
    const std::string short_log = stored(3, {record("a")});
    rig::put(log_file, short_log);
    EXPECT_EQ(Send_Alert_Mail_To_Queue("b", "", ""), -1);
    ALERT_MAIL_RECORD out[3];
    EXPECT_EQ(Read_Alert_Mail_From_Queue(out, 2), -1);
    EXPECT_EQ(Read_Alert_Mail_From_Queue(out, 3), -1);
    EXPECT_EQ(rig::content(log_file), short_log);
    EXPECT_EQ(Read_Alert_Mail_From_Queue(out, 1), 0);
    EXPECT_EQ(rig::content(log_file), stored(2, {}));

    // An append that ended before its count was raised is written over.
    rig::put(log_file, stored(1, {record("a"), record("lost")}));
    EXPECT_EQ(Send_Alert_Mail_To_Queue("b", "", ""), 0);
    EXPECT_EQ(rig::content(log_file), stored(2, {record("a"), record("b")}));

    // A log too short for its count is deleted by the next read.
    rig::put(log_file, "ab");
    EXPECT_EQ(Read_Alert_Mail_From_Queue(out, 0), -1);
    EXPECT_FALSE(rig::present(log_file));
    EXPECT_EQ(Read_Alert_Mail_From_Queue(out, 0), -1);
}

TEST(MailLog, AFailedWriteLeavesTheLogAsItWas) {
    rig::put_folder("/etc/logs");
    rig::skip_sleeps();
    Send_Alert_Mail_To_Queue("a", "", "");
    const std::string before = rig::content(log_file);
    rig::on_renameat([] {
        errno = EIO;
        return true;
    });
    ALERT_MAIL_RECORD out[1];
    EXPECT_EQ(Read_Alert_Mail_From_Queue(out, 1), -1);
    EXPECT_EQ(rig::content(log_file), before);
    {
        const rig::ReadOnly logs{"/etc/logs"};
        EXPECT_EQ(Send_Alert_Mail_To_Queue("b", "", ""), -1);
    }
    EXPECT_EQ(rig::content(log_file), before);
}

TEST(MailLog, AHeldLockIsWaitedForThreeSecondsAndNotTakenOver) {
    rig::put_folder("/etc/logs");
    rig::skip_sleeps();
    EXPECT_EQ(lock_queue(), -1);
    EXPECT_EQ(rig::mode_of(lock_file), 0444);
    EXPECT_EQ(lock_queue(), 0);
    EXPECT_EQ(rig::seconds_slept(), 3);
    EXPECT_EQ(Send_Alert_Mail_To_Queue("a", "", ""), -1);
    EXPECT_EQ(Read_Alert_Mail_From_Queue(nullptr, 0), -1);
    EXPECT_FALSE(rig::present(log_file));
    EXPECT_EQ(unlock_queue(), 0);
    EXPECT_EQ(unlock_queue(), -1);
    EXPECT_EQ(Send_Alert_Mail_To_Queue("a", "", ""), 0);
}
