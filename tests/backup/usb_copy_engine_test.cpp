/*
 * Copies files between a NAS folder and a folder on a USB drive, then checks the copies, the
 * published counts, the notices and the mails. do_usb_copyV2 runs a whole job, while the _otb_
 * functions are also called alone to test a single step. Replacements for fchown, fchmod and mkdir
 * imitate awkward drives; they follow two flags shared by the whole file, so a test that sets one
 * has to reset it. Notices are read back from the recorded calls of the notify tool, and each
 * reading empties the record.
 */
#include <ostra/backup.h>
#include <ostra/notify.h>

#include "tests/notify/mail_fixture.h"
#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char notify_tool[] = "/usr/local/sbin/notify";
constexpr char nas[] = "/share/Public/job";
constexpr char usb[] = "/share/external/sdz1/job";
constexpr char copy_status[] = "/tmp/otb_copy_status";

// Builds the fixed front part of a notify command, up to the blank before the text. Numbers from
// 170 on are sent as "info", lower ones as "error".
std::string message_of(int number) {
    return std::string{notify_tool} + " send -A A200 -C C005 -l " + (number >= 170 ? "info" : "error") +
           " -t 3 -M " + std::to_string(number) + " -p 127.0.0.1 -u system ";
}

// Returns only the numbers of the notices sent since the last reading; other recorded commands are
// lost with it.
rig::Lines messages() {
    rig::Lines found;
    for (const std::string &line : rig::commands())
        if (line.starts_with(notify_tool)) {
            // The marker is 4 characters long and the numbers have 3 digits, so " -M 162 -p"
            // yields "162".
            const size_t at = line.find(" -M ");
            found.push_back(line.substr(at + 4, 3));
        }
    return found;
}

// Sets access and modification time to a whole second, so that two files can be given exactly
// equal times.
void set_time(const std::string &path, time_t when) {
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

/// A tmpfs mounted at `folder`, `kib` large.
void mount_small(const std::string &folder, int kib) {
    // A mount needs an existing folder. Whoever calls this also has to unmount it again.
    rig::put_folder(folder);
    ASSERT_EQ(mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + std::to_string(kib) + "k").c_str()), 0);
}

/// While set, fchown and fchmod refuse as on a drive whose file system keeps no owners or modes.
bool owners_refused = false;
/// While not 0, mkdir refuses folders named "what?" with this error, as a drive that cannot store the name
/// or is full does.
int folder_refused_with = 0;

} // namespace

// Defined outside the unnamed namespace, because only a function with external linkage can take
// the place of the C library's. REAL reaches the library's own one.
INTERPOSED int fchown(int fd, uid_t owner, gid_t group) noexcept {
    if (owners_refused) {
        errno = EPERM;
        return -1;
    }
    return REAL(fchown)(fd, owner, group);
}

INTERPOSED int fchmod(int fd, mode_t mode) noexcept {
    if (owners_refused) {
        errno = EPERM;
        return -1;
    }
    return REAL(fchmod)(fd, mode);
}

INTERPOSED int mkdir(const char *path, mode_t mode) noexcept {
    // Only a path ending in this one name is refused, so the job can still create its other
    // folders.
    if (folder_refused_with != 0 && std::string_view{path}.ends_with("/what?")) {
        errno = folder_refused_with;
        return -1;
    }
    return REAL(mkdir)(path, mode);
}

TEST(UsbCopyEngine, CopiesChangedFilesAndPassesOverUnchangedOnes) {
    rig::stand_in(notify_tool);
    rig::put(std::string{usb} + "/a.txt", "new content\n", 0640);
    rig::put(std::string{usb} + "/same.txt", "same\n");
    rig::put(std::string{usb} + "/shorter.txt", "abc");
    rig::put(std::string{usb} + "/sub/b.txt", "b\n");
    rig::put_link(std::string{usb} + "/link", "a.txt");
    // Same length as the source but other letters, which makes an unwanted copy visible.
    rig::put(std::string{nas} + "/same.txt", "SAME\n");
    // Longer than its source, so a copy that did not cut the old text off would show.
    rig::put(std::string{nas} + "/shorter.txt", "a much longer old text");
    set_time(std::string{usb} + "/same.txt", 1000000);
    set_time(std::string{nas} + "/same.txt", 1000000);
    set_time(std::string{usb} + "/a.txt", 2000000);

    EXPECT_EQ(do_usb_copyV2(1, nas, usb, USB_COPY_TO_NAS, "/dev/sdz1", 1), 0);
    EXPECT_EQ(rig::content(std::string{nas} + "/a.txt"), "new content\n");
    EXPECT_EQ(rig::mode_of(std::string{nas} + "/a.txt"), 0640u);
    struct stat info {};
    ASSERT_EQ(stat((std::string{nas} + "/a.txt").c_str(), &info), 0);
    // The copy takes over the source's time, which is what lets a later run pass over the file.
    EXPECT_EQ(info.st_mtime, 2000000);
    // Same size and time: counted as done, not copied.
    EXPECT_EQ(rig::content(std::string{nas} + "/same.txt"), "SAME\n");
    EXPECT_EQ(rig::content(std::string{nas} + "/shorter.txt"), "abc");
    EXPECT_EQ(rig::content(std::string{nas} + "/sub/b.txt"), "b\n");
    // Links in the source are neither copied nor counted: the four files are a.txt, same.txt,
    // shorter.txt and sub/b.txt.
    EXPECT_FALSE(rig::present(std::string{nas} + "/link"));
    EXPECT_EQ(rig::setting("", "copyed_count", copy_status), "4");
    EXPECT_EQ(rig::setting("", "copyed_size", copy_status), std::to_string(12 + 5 + 3 + 2));
    EXPECT_EQ(messages(), rig::Lines{});
}

TEST(UsbCopyEngine, PublishesEveryThirdFileAndAtTheEndOfTheJob) {
    for (const char *name : {"1", "2", "3", "4"})
        rig::put(std::string{usb} + "/" + name, "x");
    rig::put_folder(nas);
    // Anyone may put a link at the status file's name in /tmp: the counts are not written through it.
    rig::put("/tmp/kept", "precious");
    rig::put_link(copy_status, "/tmp/kept");
    // Four files are copied, but a count is published after the third and the next one only at the
    // end of a job, which this function alone does not reach. So the status file says 3.
    EXPECT_EQ(_otb_copy_dir(usb, nas, USB_COPY_TO_NAS, 1, 9, 0), 0);
    EXPECT_EQ(rig::content("/tmp/kept"), "precious");
    EXPECT_EQ(rig::setting("", "copyed_count", copy_status), "3");
    EXPECT_EQ(_otb_copy_dir("", nas, 1, 1, 9, 0), -1);
    EXPECT_EQ(_otb_copy_dir("/share/none", nas, 1, 1, 9, 0), -ENOENT);
    EXPECT_EQ(_otb_scan_file(usb, USB_COPY_TO_NAS, 1), 0);
    EXPECT_EQ(_otb_scan_file(nullptr, 1, 1), -1);
}

TEST(UsbCopyEngine, SynchronisingDeletesOnlyWhatTheSourceLacks) {
    rig::stand_in(notify_tool);
    rig::put(std::string{nas} + "/keep.txt", "k");
    rig::put(std::string{nas} + "/.AppleDB/x", "mac");
    rig::put(std::string{nas} + "/:2eDS_Store", "finder");
    rig::put(std::string{usb} + "/keep.txt", "old");
    rig::put(std::string{usb} + "/gone.txt", "g");
    rig::put(std::string{usb} + "/gone/deep/file", "d");
    rig::put(std::string{usb} + "/:2eDS_Store", "finder on the drive");
    rig::put(std::string{usb} + "/.AppleDouble/y", "mac");
    rig::put("/share/Public/outside", "outside");
    rig::put_link(std::string{usb} + "/dangling", "/share/Public/outside");
    // With 2 as its first argument the job also deletes what the source lacks. Here that is
    // gone.txt and the whole folder "gone".
    EXPECT_EQ(do_usb_copyV2(2, nas, usb, USB_COPY_TO_USB, "", 1), 0);
    // The Apple folders and :2eDS_Store are ignored in both directions: .AppleDB does not arrive
    // from the NAS, and .AppleDouble is not deleted although the source lacks it. The link stays
    // too.
    EXPECT_EQ(rig::names_in(usb), (rig::Lines{".AppleDouble", ":2eDS_Store", "dangling", "keep.txt"}));
    EXPECT_EQ(rig::content(std::string{usb} + "/keep.txt"), "k");
    EXPECT_EQ(rig::content(std::string{usb} + "/:2eDS_Store"), "finder on the drive");
    EXPECT_EQ(rig::content("/share/Public/outside"), "outside");

    // A source that is not there (the drive was pulled) deletes nothing.
    rig::put(std::string{usb} + "/extra", "e");
    EXPECT_EQ(_otb_remove_redundant_file("/share/external/gone", usb, USB_COPY_TO_USB), -ENOENT);
    EXPECT_TRUE(rig::present(std::string{usb} + "/extra"));
    // A missing destination gives -ESRCH, a missing source -ENOENT.
    EXPECT_EQ(_otb_remove_redundant_file(nas, "/share/nothing", 2), -ESRCH);
}

TEST(UsbCopyEngine, SynchronisingKeepsAnEntryWhoseSourceCannotBeExamined) {
    // A source folder so deep that the path of its entries is too long: lstat fails without saying that the
    // entry is missing.
    std::string deep = "/share/Public";
    // Starts at 13 characters and grows by 201 each time, so it stops after 20 rounds at 4033.
    // That still fits the limit of 4096 for a path, but with "/" and the 250-character name below
    // it comes to 4284.
    while (deep.size() < 3900)
        deep += "/" + std::string(200, 'd');
    ASSERT_TRUE(rig::shell("mkdir -p " + deep).status == 0);
    const std::string name(250, 'n');
    rig::put(std::string{usb} + "/" + name, "kept");
    EXPECT_EQ(_otb_remove_redundant_file(deep.c_str(), usb, USB_COPY_TO_USB), -ENOENT);
    // Only an error that says "missing" may lead to a deletion; any other failure to examine the
    // source keeps the entry.
    EXPECT_TRUE(rig::present(std::string{usb} + "/" + name));
}

TEST(UsbCopyEngine, NeverWritesThroughALinkOnTheDrive) {
    rig::stand_in(notify_tool);
    rig::put(std::string{nas} + "/a.txt", "a");
    rig::put(std::string{nas} + "/b.txt", "b");
    rig::put("/share/Public/victim", "victim");
    rig::put_link(std::string{usb} + "/a.txt", "/share/Public/victim");
    EXPECT_EQ(do_usb_copyV2(1, nas, usb, USB_COPY_TO_USB, "", 1), 0);
    EXPECT_EQ(rig::content("/share/Public/victim"), "victim");
    EXPECT_TRUE(rig::present(std::string{usb} + "/a.txt"));
    EXPECT_EQ(rig::content(std::string{usb} + "/b.txt"), "b");
    // The file behind the link is reported and skipped, and the job goes on to b.txt and returns
    // 0.
    EXPECT_EQ(messages(), rig::Lines{"162"});

    rig::put(std::string{nas} + "/sub/c.txt", "c");
    rig::put_folder("/share/Public/elsewhere");
    rig::put_link(std::string{usb} + "/sub", "/share/Public/elsewhere");
    // A link in place of a folder ends the job with an error, unlike a link in place of a file,
    // and nothing is written behind it.
    EXPECT_EQ(do_usb_copyV2(1, nas, usb, USB_COPY_TO_USB, "", 1), -ESRCH);
    EXPECT_EQ(rig::names_in("/share/Public/elsewhere"), rig::Lines{});
}

TEST(UsbCopyEngine, AFolderThatTheDriveCannotStoreIsReportedAndPassedOver) {
    rig::stand_in(notify_tool);
    rig::put(std::string{nas} + "/what?/inside.txt", "inside");
    rig::put(std::string{nas} + "/z.txt", "z");
    folder_refused_with = EINVAL;
    EXPECT_EQ(do_usb_copyV2(1, nas, usb, USB_COPY_TO_USB, "", 1), 0);
    EXPECT_EQ(rig::content(std::string{usb} + "/z.txt"), "z");
    // One notice for the folder as a whole: the file inside it gets none of its own.
    EXPECT_EQ(messages(), rig::Lines{"162"});
    // A full drive still stops the job.
    folder_refused_with = ENOSPC;
    EXPECT_EQ(do_usb_copyV2(1, nas, usb, USB_COPY_TO_USB, "", 1), -EINTR);
    // The flag outlives the test, so later ones in the same process would meet it.
    folder_refused_with = 0;
}

TEST(UsbCopyEngine, AFailedCopyKeepsTheEarlierGoodCopy) {
    rig::stand_in(notify_tool);
    rig::put("/share/Public/good", "good copy");
    EXPECT_EQ(_otb_copy_file("/share/Public/missing", "/share/Public/good", 1, 0), -ENOENT);
    // The source is missing, so the destination has to be left as it was and not emptied first.
    EXPECT_EQ(rig::content("/share/Public/good"), "good copy");
    const rig::Lines ran = rig::commands();
    ASSERT_EQ(ran.size(), 1u);
    // The values after %V133% fill the places {1} to {3} in order: source, destination and error
    // text.
    EXPECT_EQ(ran[0], message_of(162) +
                          "'[{0}] Failed to back up via DUD Odu Rariz Idid. Source: {1}, Destination: {2}, "
                          "Error code: {3}.' %V133% /share/Public/missing /share/Public/good "
                          "'No such file or directory'");
    EXPECT_EQ(_otb_copy_file(nullptr, "/x", 1, 0), -1);
}

TEST(UsbCopyEngine, KeepsHolesWhenAskedAndStopsOnAFullDrive) {
    rig::stand_in(notify_tool);
    const std::string sparse = std::string{nas} + "/sparse";
    rig::put(sparse, "data at the start");
    // Extends the file to 8 MiB without writing, so everything after the first 17 bytes is a hole.
    ASSERT_EQ(truncate(sparse.c_str(), 8 << 20), 0);
    rig::set("usb copy", "handle sparse", "1");
    EXPECT_EQ(do_usb_copyV2(2, nas, usb, USB_COPY_TO_USB, "", 1), 0);
    struct stat copy {};
    ASSERT_EQ(stat((std::string{usb} + "/sparse").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_size, 8 << 20);
    // Blocks are counted in units of 512 bytes. Fully written, 8 MiB would take 16384 of them;
    // fewer than 1024 shows that the holes were kept.
    EXPECT_LT(copy.st_blocks, 1024);
    EXPECT_EQ(rig::shell(std::string{"diff -r "} + nas + " " + usb).status, 0);
    EXPECT_EQ(rig::shell(std::string{"stat -c %s "} + usb + "/sparse").output, "8388608\n");

    // A drive that keeps no owners or modes still receives the file.
    rig::erase(usb);
    rig::commands();
    owners_refused = true;
    EXPECT_EQ(do_usb_copyV2(2, nas, usb, USB_COPY_TO_USB, "", 1), 0);
    owners_refused = false;
    EXPECT_EQ(rig::shell(std::string{"diff -r "} + nas + " " + usb).status, 0);
    EXPECT_EQ(messages(), rig::Lines{});

    rig::set("usb copy", "handle sparse", "0");
    // The earlier copy has the same size and time and would be passed over, leaving the plain copy
    // untested.
    rig::erase(usb);
    EXPECT_EQ(do_usb_copyV2(2, nas, usb, USB_COPY_TO_USB, "", 1), 0);
    ASSERT_EQ(stat((std::string{usb} + "/sparse").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_size, 8 << 20);
    EXPECT_GE(copy.st_blocks, (8 << 20) / 512);

    // A full drive stops the job, in either copy, and leaves no partial file.
    for (const char *handle : {"0", "1"}) {
        rig::set("usb copy", "handle sparse", handle);
        const std::string small = std::string{"/share/external/small"} + handle;
        mount_small(small, 64);
        rig::erase(sparse);
        // 256 KiB cannot fit on the 64 KiB drive, whichever way it is copied.
        rig::put(std::string{nas} + "/big", std::string(256 << 10, 'x'));
        rig::put(std::string{nas} + "/holes", "start");
        ASSERT_EQ(truncate((std::string{nas} + "/holes").c_str(), 1 << 20), 0);
        rig::commands();
        EXPECT_EQ(do_usb_copyV2(2, nas, small.c_str(), USB_COPY_TO_USB, "", 1), -EINTR) << handle;
        EXPECT_FALSE(rig::present(small + "/big"));
        // A single notice, because the job ends at the first file that finds no room.
        EXPECT_EQ(messages(), rig::Lines{"162"});
        rig::erase(std::string{nas} + "/big");
        if (std::string{handle} == "1") {
            // Sparse, the file fits; plain, its zeroes do not.
            rig::put(std::string{nas} + "/big", std::string(20 << 10, 'y'));
            // 40 MiB long with 5 bytes of data, next to a file of 20 KiB: both fit into 64 KiB
            // only if the holes stay holes.
            ASSERT_EQ(truncate((std::string{nas} + "/holes").c_str(), 40 << 20), 0);
            EXPECT_EQ(do_usb_copyV2(2, nas, small.c_str(), USB_COPY_TO_USB, "", 1), 0);
            ASSERT_EQ(stat((small + "/holes").c_str(), &copy), 0);
            EXPECT_EQ(copy.st_size, 40 << 20);
        }
        ASSERT_EQ(umount(small.c_str()), 0);
    }
}

TEST(UsbCopyEngine, NamesDatedFoldersByTheUtcDay) {
    // At this hour it is still 31 December in zones well west of UTC, where a folder named by
    // local time would differ.
    rig::stop_clock(1767225600 + 3600); // 1 January 2026, 01:00 UTC
    rig::put_folder("/share/Public/base/20260101");
    rig::put_folder("/share/Public/base/20260101-1");
    char path[64] = "/share/Public/base";
    EXPECT_EQ(gen_new_dir(path), path);
    // The plain name and "-1" are taken, so the next number is used. The name is written into the
    // caller's buffer, which needs room for the added part.
    EXPECT_STREQ(path, "/share/Public/base/20260101-2");
    EXPECT_EQ(gen_new_dir(nullptr), nullptr);
}

TEST(UsbCopyNotices, SendsTheMessageOfEachResultCode) {
    rig::stand_in(notify_tool);
    struct Case {
        int code, direction;
        std::string expected;
    };
    // An unknown code such as 99 is reported like code 1, with notice 164.
    for (const Case &c : {
             Case{1, 1, "164"},
             Case{200, 1, "172"},
             Case{2, 2, "173"},
             Case{3, 1, "165"},
             Case{99, 2, "164"},
         }) {
        (void)do_copy_log(c.code, c.direction, "a", "b");
        EXPECT_EQ(messages(), rig::Lines{c.expected}) << c.code;
    }
    // The text for code 7 names only the destination, so "a" does not appear in the command.
    EXPECT_EQ(do_copy_log(7, 1, "a", "/share/USB"), 0);
    EXPECT_EQ(rig::commands(),
              rig::Lines{message_of(169) + "'[{0}] Failed to back up via DUD Odu Rariz Idid. The destination "
                                           "folder \"{1}\" has insufficient space.' %V133% /share/USB"});
    // Values pass as they are, also "|" and "&".
    EXPECT_EQ(do_copy_log(0, 2, "|", "&"), 0);
    const rig::Lines ran = rig::commands();
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_TRUE(ran[0].starts_with(message_of(171))) << ran[0];
    // Either way of recording is accepted, quoted or bare; both stand for the same two arguments.
    EXPECT_TRUE(ran[0].ends_with("%V133% '|' '&'") || ran[0].ends_with("%V133% | &")) << ran[0];
    rig::stand_in(notify_tool, {.status = 3});
    // The tool's own exit status is passed back, and null names still lead to a notice.
    EXPECT_EQ(do_copy_log(5, 1, nullptr, nullptr), 3);
    EXPECT_EQ(messages(), rig::Lines{"167"});
}

TEST(UsbCopyNotices, ChecksTheDriveIsAMountedFolderWithASize) {
    rig::stand_in(notify_tool);
    // Three stages of the same check: no folder gives notice 163, a folder that is not a mount
    // gives 164, and a mounted drive passes without a notice.
    EXPECT_EQ(If_USB_Device_Fine(nullptr, "/share/external/none"), -1);
    EXPECT_EQ(messages(), rig::Lines{"163"});
    rig::put_folder("/share/external/sdz1");
    EXPECT_EQ(If_USB_Device_Fine(nullptr, "/share/external/sdz1"), -1);
    EXPECT_EQ(messages(), rig::Lines{"164"});
    mount_small("/share/external/sdz1", 64);
    EXPECT_EQ(If_USB_Device_Fine(nullptr, "/share/external/sdz1"), 0);
    EXPECT_EQ(messages(), rig::Lines{});
    ASSERT_EQ(umount("/share/external/sdz1"), 0);
}

TEST(UsbCopyNotices, MailsAfterARunAsTheAlertMaskSays) {
    mail::set_up();
    rig::set("Alert", "Alert Mail", "ann@x.example");
    struct Case {
        const char *alert;
        const char *alert_level;
        int status;
        size_t mails;
    };
    // With alert 68 both a finished run (0) and a failed one (1) send a mail, but status -1 does
    // not. With 64 the alert level decides: level 3 mails status 2, while levels 1 and 2 send
    // nothing for 1 and 5. Alert 0 sends nothing.
    for (const Case &c :
         {Case{"68", "0", 0, 1}, Case{"68", "0", 1, 1}, Case{"64", "0", 0, 0}, Case{"64", "3", 2, 1},
          Case{"64", "1", 1, 0}, Case{"64", "2", 5, 0}, Case{"0", "0", 1, 0}, Case{"68", "0", -1, 0}}) {
        // Mails of the round before would otherwise be counted again.
        rig::erase("/tmp/sent");
        mail::record_mails();
        rig::set("usb copy", "alert", c.alert);
        rig::set("Alert", "Alert Level", c.alert_level);
        // The result is 0 whether or not a mail went out, so only the recorded mails tell the
        // cases apart.
        EXPECT_EQ(Do_OTB_Send_Message(c.status, 1), 0);
        EXPECT_EQ(mail::sent().size(), c.mails) << c.alert << " " << c.alert_level << " " << c.status;
    }
    rig::erase("/tmp/sent");
    mail::record_mails();
    rig::set("usb copy", "alert", "68");
    rig::set("Alert", "Alert Level", "0");
    // The second argument is the direction: 2 is worded as NAS to USB, 1 as USB to NAS. The status
    // picks "Info" or "Error" for the subject.
    EXPECT_EQ(Do_OTB_Send_Message(0, 2), 0);
    EXPECT_EQ(Do_OTB_Send_Message(1, 1), 0);
    const rig::Lines sent = mail::sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].find("Subject: nas1 Info\n"), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("[DUD Odu Rariz Idid] Backup from NAS to USB device completed."),
              std::string::npos);
    EXPECT_NE(sent[1].find("Subject: nas1 Error\n"), std::string::npos) << sent[1];
    EXPECT_NE(sent[1].find("[DUD Odu Rariz Idid] Backup from USB device to NAS failed."), std::string::npos);
}
