/*
 * Exercises the calls that read virus scan logs, list and sort them, and report quarantined files.
 * A log is a text file named by job and run, as in log.2-10, and a quarantine section is named by
 * the same pair, as in [Infected-2.3]. The tests write these by hand, except that one lets
 * clamscan add its own summary to a log. Single values come back as text in the caller's buffer,
 * and lists as memory that the test frees.
 */
#include <ostra/apps.h>

#include "tests/rig/test.h"

#include <cstdlib>
#include <cstring>
#include <fmt/core.h>

namespace {

constexpr char quarantine_file[] = "/etc/config/antivirus.quarantine";
constexpr char logs[] = "/share/DATA1/.antivirus/log/";

// Builds a log from the job's two header lines, a scanner's report and the given summary end. The
// callers use that end to leave out the infected count or the time.
std::string log_text(const std::string &name, const std::string &time, const std::string &summary) {
    return "JobName = " + name + "\nLogLastScanTime = " + time +
           "\n/share/Public/a.txt: OK\n/share/Public/b.exe: Eicar FOUND\n"
           "\n----------- SCAN SUMMARY -----------\nKnown viruses: 8000\nScanned files: 2\n" +
           summary;
}

// Lays down three logs that differ in what they lack: 2-1 has every value, 2-10 has no time, and
// 3-1 has neither a job name nor an infected count. The file "other" and the folder log.9-9 must
// not be listed.
void put_logs() {
    rig::add_share("Public", {.path = "/share/DATA1/Public"});
    rig::put(std::string{logs} + "log.2-1", log_text("Daily", "2026/12/01 10:00",
                                                     "Infected files: 1\n"
                                                     "Time: 12.512 sec (0 m 12 s)\n"));
    rig::put(std::string{logs} + "log.2-10", log_text("Daily", "2026/12/10 10:00", "Infected files: 7\n"));
    rig::put(std::string{logs} + "log.3-1", log_text("", "2026/12/02 09:00", "Time: 300 sec\n"));
    rig::put(std::string{logs} + "other", "");
    rig::put_folder(std::string{logs} + "log.9-9");
}

} // namespace

TEST(AntivirusLogs, ReadTheRunsLog) {
    put_logs();
    char buffer[1024];
    EXPECT_EQ(Antivirus_Log_Job_Last_Scan_Time(2, 1, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "2026/12/01 10:00");
    // "12.512 sec (0 m 12 s)" is read as "12", while "300 sec", which has no fraction, comes back
    // whole further down.
    EXPECT_EQ(Antivirus_Log_Job_Last_Spend_Time(2, 1, buffer), 0);
    EXPECT_STREQ(buffer, "12");
    EXPECT_EQ(Antivirus_Log_Job_Last_Infected(2, 1, buffer), 0);
    // The count keeps the line break of its log line, but the "0" given for a log without that
    // line has none.
    EXPECT_STREQ(buffer, "1\n");
    EXPECT_EQ(Antivirus_Log_Job_Last_Spend_Time(2, 10, buffer), 0);
    EXPECT_STREQ(buffer, "--");
    EXPECT_EQ(Antivirus_Log_Job_Last_Infected(3, 1, buffer), 0);
    EXPECT_STREQ(buffer, "0");
    EXPECT_EQ(Antivirus_Log_Job_Last_Spend_Time(3, 1, buffer), 0);
    EXPECT_STREQ(buffer, "300 sec");
    // Run numbers below 1 stand for no run: the readers succeed with placeholder texts, and only
    // the existence check returns -1.
    for (const int run : {0, -1}) {
        EXPECT_EQ(Antivirus_Log_Job_Last_Scan_Time(2, run, buffer, sizeof buffer), 0);
        EXPECT_STREQ(buffer, "--");
        EXPECT_EQ(Antivirus_Log_Job_Last_Spend_Time(2, run, buffer), 0);
        EXPECT_STREQ(buffer, "--");
        EXPECT_EQ(Antivirus_Log_Job_Last_Infected(2, run, buffer), 0);
        EXPECT_STREQ(buffer, "0");
        EXPECT_EQ(Antivirus_Log_exist(2, run), -1);
    }
    // A valid run number without a log gives an empty text, not the "--" of run 0.
    EXPECT_EQ(Antivirus_Log_Job_Last_Scan_Time(5, 1, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(Antivirus_Log_exist(2, 10), 0);
    EXPECT_EQ(Antivirus_Log_exist(5, 1), -1);
    EXPECT_EQ(Antivirus_Log_Job_Last_Infected(2, 1, nullptr), -1);
}

// The list is ordered by log name downwards, not by date: 3-1, scanned on 12/02, comes before
// 2-10, scanned on 12/10. Missing values show as "--" or 0, as with the single readers.
TEST(AntivirusLogs, ListRunsNewestNameFirstAndSorts) {
    int count = -1;
    EXPECT_EQ(Antivirus_Logs_List(&count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Antivirus_Logs_List(nullptr), nullptr);
    put_logs();
    ANTIVIRUS_LOG *list = Antivirus_Logs_List(&count);
    ASSERT_EQ(count, 3);
    ASSERT_NE(list, nullptr);
    const auto order = [&] {
        rig::Lines lines;
        for (int index = 0; index < count; ++index)
            lines.push_back(fmt::format("{}-{} {} {} {} {}", list[index].job_id, list[index].run,
                                        list[index].job_name, list[index].last_scan_time,
                                        list[index].last_spend_time, list[index].infected));
        return lines;
    };
    EXPECT_EQ(order(), (rig::Lines{"3-1 -- 2026/12/02 09:00 300 sec 0", "2-10 Daily 2026/12/10 10:00 -- 7",
                                   "2-1 Daily 2026/12/01 10:00 12 1"}));

    EXPECT_EQ(antivirus_qsort(list, "log_last_infected", "DESC", count), 0);
    EXPECT_EQ(list[0].infected, 7);
    EXPECT_EQ(list[2].infected, 0);
    // The times start with the year and are padded with zeros, so their text order is also their
    // order in time.
    EXPECT_EQ(antivirus_qsort(list, "log_last_scan_time", "ASC", count), 0);
    EXPECT_EQ(order().front(), "2-1 Daily 2026/12/01 10:00 12 1");
    // None of the next four calls may move an entry, though each returns 0: a lower-case
    // direction, a null direction, an empty field name and a count of zero. Had "desc" been taken
    // as "DESC", 2-10 with its 7 infected files would have moved to the front.
    const rig::Lines sorted = order();
    EXPECT_EQ(antivirus_qsort(list, "log_last_infected", "desc", count), 0);
    EXPECT_EQ(antivirus_qsort(list, "log_last_infected", nullptr, count), 0);
    EXPECT_EQ(antivirus_qsort(list, "", "DESC", count), 0);
    EXPECT_EQ(antivirus_qsort(list, "log_last_infected", "DESC", 0), 0);
    EXPECT_EQ(order(), sorted);
    // An unknown field name is an error, unlike the empty one.
    EXPECT_EQ(antivirus_qsort(list, "size", "DESC", count), -2);
    std::free(list);
}

// The same call sorts arrays of different structs, so the field name must belong to the type of
// the array passed: job_ names for jobs, quarantine_ names for quarantined files.
TEST(AntivirusLogs, SortsJobsAndQuarantinedFilesByTheirFields) {
    ANTIVIRUS_JOB jobs[3]{};
    // The names and counts run in opposite orders: by name the counts are 9, 5, -1, so the second
    // sort has to reverse the array. The -1 checks that counts compare as signed numbers.
    for (const auto &[index, name, infected] : {std::tuple{0, "b", 5}, {1, "c", -1}, {2, "a", 9}}) {
        std::strcpy(jobs[index].name, name);
        jobs[index].last_infected = infected;
        jobs[index].job_id = index;
    }
    EXPECT_EQ(antivirus_qsort(jobs, "job_name", "ASC", 3), 0);
    EXPECT_STREQ(jobs[0].name, "a");
    EXPECT_STREQ(jobs[2].name, "c");
    EXPECT_EQ(antivirus_qsort(jobs, "job_last_infected", "ASC", 3), 0);
    EXPECT_EQ(jobs[0].last_infected, -1);
    EXPECT_EQ(jobs[2].last_infected, 9);

    ANTIVIRUS_QUARANTINE files[2]{};
    // Sorting by virus swaps the two entries and sorting by path swaps them back, so neither check
    // passes without a move.
    std::strcpy(files[0].virus, "Worm");
    std::strcpy(files[1].virus, "Eicar");
    std::strcpy(files[0].folder, "/share/Public");
    std::strcpy(files[1].folder, "/share/Public/sub");
    EXPECT_EQ(antivirus_qsort(files, "quarantine_virus_name", "ASC", 2), 0);
    EXPECT_STREQ(files[0].virus, "Eicar");
    EXPECT_EQ(antivirus_qsort(files, "quarantine_file_path", "ASC", 2), 0);
    EXPECT_STREQ(files[0].folder, "/share/Public");
}

// A quarantined copy lies under its volume's .antivirus/quarantine folder, followed by the file's
// full original path. Public is a link into CE_DATA, so its copy is on that volume, while the USB
// disk and Backup hold their own.
TEST(AntivirusLogs, QuarantineRecordsAndCopies) {
    rig::put_folder("/share/CE_DATA/Public");
    rig::put_link("/share/Public", "CE_DATA/Public");
    rig::put("/share/CE_DATA/.antivirus/quarantine/share/Public/in/virus.exe", "");
    rig::put("/share/USBDisk1/.antivirus/quarantine/share/USBDisk1/virus.com", "");
    // Marks Backup as external; unlike USBDisk1, its name does not show it.
    rig::fact("External Shares", "Backup", "TRUE");
    rig::put("/share/Backup/.antivirus/quarantine/share/Backup/old/worm.exe", "");
    // Only three records may be listed. In 2.3 the second file has no copy on disk, [Other] is not
    // an infection section, and 4.1 declares one file, so its second entry is not read. Section
    // 4.1 has no JobName, which gives an empty name.
    rig::put(quarantine_file, "[Infected-2.3]\nJobName = Daily\nInfectedFileNum = 3\n"
                              "InfectedFile1 = /share/Public/in/virus.exe\nInfectedVirus1 = Eicar\n"
                              "InfectedFile2 = /share/Public/in/deleted.exe\nInfectedVirus2 = Not/AFile\n"
                              "InfectedFile3 = /share/USBDisk1/virus.com\nInfectedVirus3 = Boot\n"
                              "[Other]\nInfectedFile1 = /share/Backup/old/worm.exe\nInfectedVirus1 = x\n"
                              "[Infected-4.1]\nInfectedFileNum = 1\n"
                              "InfectedFile1 = /share/Backup/old/worm.exe\nInfectedVirus1 = Worm\n"
                              "InfectedFile2 = /share/Backup/old/worm.exe\n");
    int count = 0;
    ANTIVIRUS_QUARANTINE *list = Antivirus_Quarantined_Files_List(&count);
    ASSERT_EQ(count, 3);
    ASSERT_NE(list, nullptr);
    rig::Lines found;
    for (int index = 0; index < count; ++index)
        found.push_back(fmt::format("{}.{} '{}' {} {} {}", list[index].job_id, list[index].run,
                                    list[index].job_name, list[index].folder, list[index].file_name,
                                    list[index].virus));
    EXPECT_EQ(found, (rig::Lines{"2.3 'Daily' /share/Public/in virus.exe Eicar",
                                 "2.3 'Daily' /share/USBDisk1 virus.com Boot",
                                 "4.1 '' /share/Backup/old worm.exe Worm"}));
    std::free(list);

    // The result is the length of the share's part of the path: "/share/USBDisk1" has 15
    // characters, "/share/eSATADisk2" 17 and "/share/Backup" 13. Zero means the path is not on an
    // external share.
    EXPECT_EQ(_is_external_share("/share/USBDisk1/virus.com"), 15);
    EXPECT_EQ(_is_external_share("/share/eSATADisk2/a/b"), 17);
    EXPECT_EQ(_is_external_share("/share/Backup/old/worm.exe"), 13);
    EXPECT_EQ(_is_external_share("/share/Public/in/virus.exe"), 0);
    EXPECT_EQ(_is_external_share(nullptr), 0);
    EXPECT_EQ(Antivirus_Quarantined_File_exist("/share/USBDisk1/virus.com"), 0);
    EXPECT_EQ(Antivirus_Quarantined_File_exist("/share/Backup/old/worm.exe"), 0);
    EXPECT_EQ(Antivirus_Quarantined_File_exist("/share/Public/in/deleted.exe"), -1);
    EXPECT_EQ(Antivirus_Quarantined_File_exist(nullptr), -1);

    char buffer[64];
    // The amount is the recorded InfectedFileNum, so it stays 3 although the list above shows just
    // two files of that run. A run without a section gives "0".
    EXPECT_EQ(Antivirus_Quarantined_Files_Amount(2, 3, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "3");
    EXPECT_EQ(Antivirus_Quarantined_Files_Amount(9, 9, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "0");
    // The third argument counts from 1 and picks the numbered key, here InfectedFile3.
    EXPECT_GT(Antivirus_Quarantined_File(2, 3, 3, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "/share/USBDisk1/virus.com");
    EXPECT_GT(Antivirus_Quarantined_Virus(2, 3, 1, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "Eicar");

    EXPECT_EQ(Antivirus_Quarantined_Files_List(nullptr), nullptr);
    rig::erase(quarantine_file);
    EXPECT_EQ(Antivirus_Quarantined_Files_List(&count), nullptr);
}

// Checks the readers against a summary written by clamscan itself, so that a handwritten log
// cannot hide a difference in its wording.
TEST(AntivirusLogs, ReadsTheScannersOwnSummary) {
    rig::add_share("Public", {.path = "/share/DATA1/Public"});
    rig::put("/share/DATA1/Public/bad.txt", "a file that the test signature names\n");
    rig::put("/share/DATA1/Public/good.txt", "hello\n");
    // Writes a one-line signature database in the form hash:size:name. Both numbers are computed
    // from bad.txt, so that file matches and good.txt does not.
    const auto made = rig::shell("cd /share/DATA1/Public && echo \"$(md5sum bad.txt | cut -d' ' -f1):"
                                 "$(stat -c %s bad.txt):Test.Signature\" >/tmp/test.hdb");
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string log = std::string{logs} + "log.4-2";
    // The header must be there before the scan: clamscan appends to an existing log, and the job
    // name and scan time are read from these lines afterwards.
    rig::put(log, "JobName = Weekly\nLogLastScanTime = 2026/12/29 08:00\n");
    const auto scanned = rig::shell("clamscan -d /tmp/test.hdb --log=" + log + " /share/DATA1/Public");
    ASSERT_EQ(scanned.status, 1) << scanned.output; // a virus was found
    ASSERT_EQ(rig::content(log).find("Infected files: 1\n") != std::string::npos, true) << rig::content(log);

    char buffer[1024];
    EXPECT_EQ(Antivirus_Log_Job_Last_Infected(4, 2, buffer), 0);
    EXPECT_STREQ(buffer, "1\n");
    EXPECT_EQ(Antivirus_Log_Job_Last_Spend_Time(4, 2, buffer), 0);
    // A scan of under a second gives "0" whole seconds; the tiny database and two small files keep
    // it that short.
    EXPECT_STREQ(buffer, "0");
    int count = 0;
    ANTIVIRUS_LOG *list = Antivirus_Logs_List(&count);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(list[0].job_name, "Weekly");
    EXPECT_STREQ(list[0].last_scan_time, "2026/12/29 08:00");
    EXPECT_EQ(list[0].infected, 1);
    std::free(list);
}
