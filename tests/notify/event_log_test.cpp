#include <ostra/notify.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstdint>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr char volume_status[] = "/tmp/volume.status";

/// The journal line of an entry that the log engine's daemon takes with an empty message id.
std::string entry(int level, const std::string &message, const std::string &user = "\"\"",
                  const std::string &address = "\"\"") {
    return "SendEVMsgidToLogEngine " + std::to_string(level) + " " + user + " " + address + " \"\" \"\" \"" +
           message + "\"";
}

std::string notice(int severity, int category, const std::string &object, int code, const std::string &id,
                   int count, const std::string &parameters, const std::string &text,
                   const std::string &user = "\"\"", const std::string &address = "\"\"") {
    return "SendNoticeToLogEngine " + std::to_string(severity) + " 0 0 \"\" " + std::to_string(category) +
           " " + object + " " + std::to_string(code) + " -1 0 " + user + " " + address + " \"\" " + id + " " +
           std::to_string(count) + " " + parameters + " \"" + text + "\"";
}

LOG_VOLUME_INFO &volume_2() {
    static LOG_VOLUME_INFO volume{.volume = 2, .drive_count = 1};
    volume.drives[0] = 5;
    return volume;
}

LOG_VOLUME_INFO_EX &volume_3() {
    static LOG_VOLUME_INFO_EX volume{.volume = 3, .drive_count = 99999, .spare_count = -4};
    std::strcpy(volume.name, "Data");
    return volume;
}

} // namespace

TEST(EventLog, WriteLogCutsTheMessage) {
    EXPECT_EQ(write_log(std::string(3000, 'a').c_str(), LOG_EVENT_WARNING), 0);
    EXPECT_JOURNAL("event 1 \"\" \"\" \"\" " + std::string(2047, 'a'));
    EXPECT_EQ(write_log(nullptr, LOG_EVENT_WARNING), -1);
}

TEST(EventLog, TivoBackupEventsByCode) {
    Global_Write_Log(1, nullptr);
    Global_Write_Log(2, "Show");
    Global_Write_Log(2, nullptr);
    Global_Write_Log(6, nullptr);
    Global_Write_Log(7, nullptr);
    Global_Write_Log(7, "{}");
    Global_Write_Log(5, "x");
    Global_Write_Log(9, "x");
    Global_Write_Log(4, std::string(3000, 'v').c_str());
    EXPECT_JOURNAL(entry(0, "[ZTiVo] Start a ZTiVo backup ."),
                   entry(0, "[ZTiVo] Backup TiVo video \\\"Show\\\" succeeded."), entry(2, ""),
                   entry(1, "[ZTiVo] Backup TiVo video \\\"{}\\\" succeeded. But the size does not match."),
                   entry(2, ""), entry(2, "Unknown error."),
                   entry(1, "[ZTiVo] Stop backup, because the free size of volume is not enough."));
}

TEST(EventLog, VolumeStartTimesFollowTheUptime) {
    rig::put("/tmp/uptime", "12345.67 99.0\n");
    rig::show_file_at("/proc/uptime", "/tmp/uptime");
    EXPECT_NE(set_volume_start_time(2, 1), 0);
    EXPECT_EQ(rig::setting("Start_Time", "VOLUME2", volume_status), "12345");
    EXPECT_NE(set_volume_start_time(3, 1), 0);
    EXPECT_NE(set_volume_start_time(2, 0), 0);
    EXPECT_EQ(rig::content(volume_status), "[Start_Time]\nVOLUME2 = 0\nVOLUME3 = 12345\n");

    rig::erase("/tmp/uptime");
    EXPECT_NE(set_volume_start_time(3, 1), 0);
    EXPECT_EQ(rig::setting("Start_Time", "VOLUME3", volume_status), "0");

    rig::erase(volume_status);
    const rig::ReadOnly tmp{"/tmp"};
    EXPECT_EQ(set_volume_start_time(3, 1), 0);
}

// Anyone may put a link or a FIFO at the status file's name in /tmp first: the start time is written into a
// file of the system's own instead, and the link's target is left alone.
TEST(EventLog, VolumeStartTimesGoToTheSystemsOwnFile) {
    rig::put("/tmp/uptime", "12345.67 99.0\n");
    rig::show_file_at("/proc/uptime", "/tmp/uptime");
    rig::put("/tmp/kept", "precious");
    for (const bool fifo : {false, true}) {
        rig::erase(volume_status);
        if (fifo)
            ASSERT_EQ(mkfifo(volume_status, 0666), 0);
        else
            rig::put_link(volume_status, "/tmp/kept");
        EXPECT_NE(set_volume_start_time(2, 1), 0) << fifo;
        struct stat info {};
        ASSERT_EQ(lstat(volume_status, &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << fifo;
        EXPECT_EQ(rig::content(volume_status), "[Start_Time]\nVOLUME2 = 12345\n") << fifo;
    }
    EXPECT_EQ(rig::content("/tmp/kept"), "precious");
}

TEST(StorageEvents, DriveRowsNameTheDriveAndItsBadBlocks) {
    int drive_5[] = {5, 0};
    Storage_Write_Log(24, drive_5, volume_2());
    drive_5[1] = 3;
    Storage_Write_Log_Ex(24, drive_5, volume_3());
    Storage_Write_Log(26, drive_5, volume_2());
    Storage_Write_Log_Ex(26, drive_5, volume_3());
    Storage_Write_Log(23, nullptr, volume_2());
    EXPECT_JOURNAL(
        entry(1, "[Drive 5] Bad Blocks Scan completed."),
        notice(2, 12, "\"Drive 5\"", 6, "MSG_DK_002", 1, "5", "[Drive 5] Bad Blocks Scan completed."),
        entry(1, "[Drive 5] Bad Blocks Scan completed. 3 bad block(s) found."),
        notice(2, 12, "\"Drive 5\"", 6, "MSG_DK_002", 1, "5",
               "[Drive 5] Bad Blocks Scan completed. 3 bad block(s) found."),
        entry(1, "[Drive 5] Scanning stopped by user. 3 bad block(s) found."),
        notice(2, 12, "\"Drive 5\"", 7, "MSG_DK_003", 1, "5",
               "[Drive 5] Scanning stopped by user. 3 bad block(s) found."),
        entry(1, "[Drive 5] The scanning is stopped by user. 3 bad block(s) found."),
        notice(2, 12, "\"Drive 5\"", 7, "MSG_DK_003", 1, "5",
               "[Drive 5] The scanning is stopped by user. 3 bad block(s) found."),
        entry(0, "[Drive 0] Start scanning bad blocks."),
        notice(1, 12, "\"[Volume 2]\"", 5, "MSG_DK_001", 0, "\"\"", "[Drive 0] Start scanning bad blocks."));
}

TEST(StorageEvents, VolumeRowsSwapIdsBetweenTheWritersAndActOnTheUnit) {
    Storage_Write_Log(15, nullptr, volume_2());
    Storage_Write_Log_Ex(15, nullptr, volume_3());
    Storage_Write_Log(16, nullptr, volume_2());
    Storage_Write_Log_Ex(5, nullptr, volume_3());
    Storage_Write_Log(1, nullptr, volume_2());
    Storage_Write_Log(19, nullptr, volume_2());
    Storage_Write_Log(36, nullptr, volume_2());
    Storage_Write_Log_Ex(72, nullptr, volume_3());
    Storage_Write_Log(84, nullptr, volume_2());
    Storage_Write_Log(-1, nullptr, volume_2());
    Storage_Write_Log_Ex(88, nullptr, volume_3());
    EXPECT_JOURNAL(entry(1, "[Volume 2] User stopped examining."),
                   notice(2, 12, "\"[Volume 2]\"", 12, "MSG_VO_012", 1, "2", "User stopped examining."),
                   entry(1, "[Volume 3, Data] User stopped examining."),
                   notice(2, 12, "\"[Volume 3, Data]\"", 13, "MSG_VO_013", 1, "3", "User stopped examining."),
                   entry(0, "[Volume 2] Examination completed."),
                   notice(1, 12, "\"[Volume 2]\"", 13, "MSG_VO_013", 1, "2", "Examination completed."),
                   "Set_Status_Led 128 0", entry(1, "[Volume 3, Data] User stopped formatting."),
                   notice(2, 12, "\"[Volume 3, Data]\"", 4, "MSG_VO_003", 1, "3", "User stopped formatting."),
                   "Set_Status_Led 128 1", entry(0, "[Volume 2] Formatting begun."),
                   notice(1, 12, "\"[Volume 2]\"", 1, "MSG_VO_001", 1, "2", "Formatting begun."));

    rig::put("/tmp/uptime", "777.5 1.0\n");
    rig::show_file_at("/proc/uptime", "/tmp/uptime");
    Storage_Write_Log_Ex(37, nullptr, volume_3());
    EXPECT_EQ(rig::setting("Start_Time", "VOLUME3", volume_status), "777");
    Storage_Write_Log_Ex(36, nullptr, volume_3());
    EXPECT_EQ(rig::setting("Start_Time", "VOLUME3", volume_status), "0");
    EXPECT_JOURNAL(entry(0, "[Volume 3, Data] Start resyncing."),
                   notice(1, 12, "\"[Volume 3, Data]\"", 15, "MSG_VO_015", 1, "3", "Start resyncing."),
                   entry(1, "[Volume 3, Data] Rebuilding skipped."),
                   notice(2, 12, "\"[Volume 3, Data]\"", 14, "MSG_VO_014", 1, "3", "Rebuilding skipped."));
}

TEST(StorageEvents, TextsThatDependOnTheExtraArgument) {
    char holder[600];
    std::memset(holder, 'h', sizeof holder - 1);
    holder[sizeof holder - 1] = '\0';
    Storage_Write_Log(18, holder, volume_2());
    Storage_Write_Log_Ex(18, holder, volume_3());
    int codes[] = {6, 101, 7};
    Storage_Write_Log_Ex(55, &codes[0], volume_3());
    Storage_Write_Log_Ex(55, &codes[2], volume_3());
    Storage_Write_Log_Ex(69, &codes[1], volume_3());
    Storage_Write_Log_Ex(61, nullptr, volume_3());
    Storage_Write_Log_Ex(63, &codes[0], volume_3());
    Storage_Write_Log(41, nullptr, volume_2());
    Storage_Write_Log(33, &codes[0], volume_2());
    Storage_Write_Log(28, &codes[0], volume_2());
    Storage_Write_Log(28, nullptr, volume_2());
    const rig::Lines journal = rig::journal();
    ASSERT_EQ(journal.size(), 17U);
    const std::string cut_text =
        ("Examination failed(Cannot unmount disk by " + std::string(599, 'h') + ").").substr(0, 511);
    EXPECT_EQ(journal[0], entry(2, "[Volume 2] " + cut_text));
    EXPECT_EQ(journal[1], notice(3, 12, "\"[Volume 2]\"", 14, "MSG_VO_013", 1, "2", cut_text));
    EXPECT_EQ(journal[2], entry(2, "[Volume 3, Data] Examination failed(Cannot unmount disk)."));
    EXPECT_EQ(journal[4], entry(0, "[Volume 3, Data] Do RAID Migration to RAID6."));
    EXPECT_EQ(journal[6], entry(0, "[Volume 3, Data] Do RAID Migration."));
    EXPECT_EQ(journal[8],
              entry(2, "[Volume 3, Data] RAID Recovery failed: Not enough devices to start the array."));
    EXPECT_EQ(journal[9], entry(0, "[Volume 3, Data] Start to expand Raid Device."));
    EXPECT_EQ(journal[11], entry(0, "[Volume 3, Data] Expanding Raid Device completed. Drive 6 is added."));
    EXPECT_EQ(journal[13], entry(0, "[Volume 2] Hot-add drive into volume succeeded."));
    EXPECT_EQ(journal[14], entry(2, "[Volume 2] Drive 6 failed."));
    EXPECT_EQ(journal[15], entry(1, " Invalid Disk 6: Wrong HDD serial number/Slot number."));
    EXPECT_EQ(journal[16], entry(0, "[Volume 2] Restore system default shares."));
}

TEST(StorageEvents, AnUncleanFileSystemIsMarkedUnlessSkipped) {
    const std::string text =
        "[Volume 2] The file system is not clean. It is suggested that you go to [Storage "
        "Manager] to run \\\"Check File System\\\".";
    Storage_Write_Log(72, nullptr, volume_2());
    EXPECT_JOURNAL("NAS_Volume_Set_Unclean 2 1", entry(1, text));
    rig::fact("Service Log", "Skip Unclean Volumes", "TRUE");
    Storage_Write_Log(72, nullptr, volume_2());
    EXPECT_JOURNAL("NAS_Volume_Set_Unclean 2 1", entry(1, text));
    rig::fact("Service Log", "Enable", "TRUE");
    Storage_Write_Log(72, nullptr, volume_2());
    EXPECT_JOURNAL();
}

TEST(StorageEvents, EachWriterLogsOnlyItsOwnEvents) {
    int extra[] = {1, 0};
    const auto logged = [&](auto writer, auto &volume) {
        std::vector<int> events;
        for (int event = -2; event <= 90; ++event) {
            writer(event, extra, volume);
            if (!rig::journal().empty())
                events.push_back(event);
        }
        return events;
    };
    std::vector<int> base{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                          16, 17, 18, 23, 24, 25, 26, 27, 28, 29, 31, 32, 33, 34, 35,
                          37, 38, 40, 41, 42, 43, 44, 45, 50, 51, 72, 73, 81, 82, 83};
    EXPECT_EQ(logged(Storage_Write_Log, volume_2()), base);
    std::vector<int> ex{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 23,
                        24, 25, 26, 27, 28, 29, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
                        44, 45, 46, 47, 48, 49, 50, 51, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65,
                        66, 67, 68, 69, 70, 71, 74, 75, 76, 77, 81, 82, 83, 84, 85, 86, 87};
    EXPECT_EQ(logged(Storage_Write_Log_Ex, volume_3()), ex);
}

TEST(SmartEvents, NameTheDriveAndItsNoticeParameters) {
    SMART_LOG_REQUESTER requester{};
    std::strcpy(requester.user, "ann");
    std::memset(requester.address, '1', sizeof requester.address); // no NUL: 64 characters are taken
    ZSmart_Write_Log(1, &requester, 1 << 16 | 3);
    ZSmart_Write_Log(1, nullptr, 3);
    ZSmart_Write_Log(3, nullptr, -1);
    ZSmart_Write_Log(14, nullptr, -2);
    const std::string address(64, '1');
    EXPECT_JOURNAL(entry(0, "[Disk S.M.A.R.T.] Enclosure 1 Drive 3 Rapid Test started.", "ann", address),
                   notice(1, 1, "\"Enclosure 1 Drive 3\"", 15, "MSG_SM_003", 2, "1;3",
                          "[Disk S.M.A.R.T.] Enclosure 1 Drive 3 Rapid Test started.", "ann", address),
                   entry(0, "[Disk S.M.A.R.T.] Drive 3 Rapid Test started."),
                   notice(1, 1, "\"Drive 3\"", 15, "MSG_SM_002", 1, "3",
                          "[Disk S.M.A.R.T.] Drive 3 Rapid Test started."),
                   entry(0, "[Disk S.M.A.R.T.] All Drives Complete Test started."),
                   notice(1, 1, "\"All Drives\"", 15, "MSG_SM_001", 0, "\"All Drives\"",
                          "[Disk S.M.A.R.T.] All Drives Complete Test started."),
                   entry(1, "[Disk S.M.A.R.T.] All Hard Drives Rapid Test was cancelled."),
                   notice(2, 1, "\"All Hard Drives\"", 2, "MSG_SM_009", 2, "65535;65534",
                          "[Disk S.M.A.R.T.] All Hard Drives Rapid Test was cancelled."));
}

TEST(SmartEvents, TakeTheirArgumentsInTheirOwnOrder) {
    const uint64_t daily = 0, weekly = 1, monthly = 2, other = 7;
    ZSmart_Write_Log(12, nullptr, 2, weekly, 3, 9, 5);
    ZSmart_Write_Log(13, nullptr, 2, 9, 5, monthly, 21);
    ZSmart_Write_Log(12, nullptr, 2, daily, 0, 23, 59);
    ZSmart_Write_Log(13, nullptr, 2, 1, 2, other, 3);
    ZSmart_Write_Log(5, nullptr, 2, 50, 60, 2);
    ZSmart_Write_Log(7, nullptr, 2, 45, 1);
    ZSmart_Write_Log(16, 2, 55, 60);
    rig::fact("Temperatures", "Unit", "2");
    ZSmart_Write_Log(16, 2, 55 + 256, -40);
    ZSmart_Write_Log(17, 3, 2, 2);
    ZSmart_Write_Log(17, 3, 1, 5);
    ZSmart_Write_Log(4);
    ZSmart_Write_Log(20, nullptr, 3);
    EXPECT_JOURNAL(
        entry(0, "[Disk S.M.A.R.T.] Changed Drive 2 Scheduled Rapid Test to [Weekly 09:05 on Wednesday]."),
        entry(0, "[Disk S.M.A.R.T.] Changed Drive 2 Scheduled Complete Test to [Monthly 09:05 on day 21]."),
        entry(0, "[Disk S.M.A.R.T.] Changed Drive 2 Scheduled Rapid Test to [Daily 23:59]."), entry(0, ""),
        entry(0, "[Disk S.M.A.R.T.] Changed Drive 2 warning temperature from 50 ºF to 60 ºF."),
        entry(0, "[Disk S.M.A.R.T.] Enabled Drive 2 warning temperature to 45 ºC."),
        entry(1, "[Disk S.M.A.R.T.] Drive 2 temperature is 55 ºC, Drive 2 warning temperature is 60 ºC."),
        entry(1, "[Disk S.M.A.R.T.] Drive 2 temperature is 131 ºF, Drive 2 warning temperature is -40 ºF."),
        entry(1, "[Disk S.M.A.R.T.] Drive 3 Complete Test result: Abnormal."),
        notice(2, 1, "\"Drive 3\"", 2, "MSG_SM_005", 1, "3",
               "[Disk S.M.A.R.T.] Drive 3 Complete Test result: Abnormal."),
        entry(2, "[Disk S.M.A.R.T.] Drive 3 Rapid Test result: Electrical Failure."),
        notice(3, 1, "\"Drive 3\"", 5, "MSG_SM_005", 1, "3",
               "[Disk S.M.A.R.T.] Drive 3 Rapid Test result: Electrical Failure."),
        entry(2, "Unknown error."), entry(2, "Unknown error."));
}
