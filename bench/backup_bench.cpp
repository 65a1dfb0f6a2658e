#include "bench/comparison.h"
#include "tests/rig/rig.h"

#include <cstring>
#include <fcntl.h>
#include <fmt/core.h>
#include <ostra/backup.h>
#include <unistd.h>

using bench::require;
using benchmark::State;

namespace {

constexpr char usb_root[] = "/share/external/bench";

/// A source tree of `files` small files, 500 to a folder, and one large file of `bytes`, made once.
std::string source_tree(int files, long long bytes) {
    const std::string root = fmt::format("/share/Public/copy{}", files);
    if (rig::present(root + "/large"))
        return root;
    for (int n = 0; n < files; ++n)
        rig::put(fmt::format("{}/d{}/f{}", root, n / 500, n), std::string(200, 'x'));
    rig::put(root + "/large", "");
    require(truncate((root + "/large").c_str(), bytes) == 0, "truncate");
    // A file of real blocks, as a drive's copy would read.
    require(rig::shell(fmt::format("dd if=/dev/zero of={}/large bs=1M count={} conv=notrunc status=none",
                                   root, bytes >> 20))
                    .status == 0,
            "dd");
    return root;
}

bench::Work first_copy(int files, long long bytes) {
    return [files, bytes](State &state) {
        const std::string source = source_tree(files, bytes);
        const std::string target = fmt::format("{}/first{}", usb_root, files);
        for (auto _ : state) {
            state.PauseTiming();
            rig::erase(target);
            state.ResumeTiming();
            require(do_usb_copyV2(1, source.c_str(), target.c_str(), USB_COPY_TO_USB, "", 0) == 0,
                    "do_usb_copyV2");
        }
        rig::erase(target);
    };
}

bench::Work peer_copy(int files, long long bytes) {
    return [files, bytes](State &state) {
        const std::string source = source_tree(files, bytes);
        const std::string target = fmt::format("{}/peer{}", usb_root, files);
        for (auto _ : state) {
            state.PauseTiming();
            rig::erase(target);
            state.ResumeTiming();
            require(rig::shell(fmt::format("cp -a {} {}", source, target)).status == 0, "cp -a");
        }
        rig::erase(target);
    };
}

bench::Work unchanged_copy(int files, long long bytes) {
    return [files, bytes](State &state) {
        const std::string source = source_tree(files, bytes);
        const std::string target = fmt::format("{}/again{}", usb_root, files);
        require(do_usb_copyV2(1, source.c_str(), target.c_str(), USB_COPY_TO_USB, "", 0) == 0,
                "do_usb_copyV2");
        for (auto _ : state)
            require(do_usb_copyV2(1, source.c_str(), target.c_str(), USB_COPY_TO_USB, "", 0) == 0,
                    "do_usb_copyV2");
        rig::erase(target);
    };
}

/// The unit's account files before any import, taken when the rows are made.
struct Accounts {
    std::string passwd, group, shadow;
};
const Accounts &unit_accounts() {
    static const Accounts before{rig::content("/etc/passwd"), rig::content("/etc/group"),
                                 rig::content("/etc/shadow")};
    return before;
}

/// An unpacked users archive of `count` users, and the unit's own account files as they were before.
void users_archive(int count) {
    std::string shadow, passwd, smbpasswd;
    for (int n = 0; n < count; ++n) {
        shadow += fmt::format("user{}:$6$hash{}:19000:0:99999:7:::\n", n, n);
        passwd += fmt::format("user{}:x:{}:100::/share/homes/user{}:/bin/sh\n", n, 2000 + n, n);
        smbpasswd += fmt::format("user{}:{}:XXXX:HASH{}:[U          ]:LCT-1:\n", n, 2000 + n, n);
    }
    rig::put("/tmp/backupusers/shadow", shadow);
    rig::put("/tmp/backupusers/passwd", passwd);
    rig::put("/tmp/backupusers/smbpasswd", smbpasswd);
    rig::put("/tmp/backupusers/group", "administrators:x:0:admin\n");
}

bench::Work importing(int count) {
    return [count](State &state) {
        rig::stand_ins({"/usr/local/bin/chage", "/usr/local/samba/bin/smbpasswd"});
        const Accounts &before = unit_accounts();
        const std::string &passwd = before.passwd, &group = before.group, &shadow = before.shadow;
        users_archive(count);
        for (auto _ : state) {
            state.PauseTiming();
            rig::put("/etc/passwd", passwd);
            rig::put("/etc/group", group);
            rig::put("/etc/shadow", shadow == rig::missing ? "" : shadow, 0600);
            rig::put("/etc/config/shadow", "admin:$6$admin:19000:0:99999:7:::\n", 0600);
            rig::put("/etc/config/smbpasswd", "admin:0:XXXX:ADMINHASH:[U          ]:LCT-1:\n", 0600);
            state.ResumeTiming();
            require(Import_Backup_Users(1) == count, "Import_Backup_Users");
        }
    };
}

AMAZONS3_SCHEDULE cloud_job(int n) {
    AMAZONS3_SCHEDULE job{};
    std::snprintf(job.Name, sizeof job.Name, "job%d", n);
    job.Type = AMAZONS3_UPLOAD;
    std::strcpy(job.S3_Bucket, "bucket");
    std::strcpy(job.Access_Key, "AKIDEXAMPLE");
    std::strcpy(job.Private_Key, "secret");
    job.Schedule_Type = AMAZONS3_WEEKLY;
    job.Week = n % 7;
    job.Hour = 2;
    job.PID = -1;
    return job;
}

/// `count` cloud jobs in their file, made once through the library, and the file's text.
std::string cloud_jobs(int count) {
    rig::stand_in("/usr/bin/crontab");
    rig::put("/etc/config/crontab", "");
    rig::erase("/etc/config/amazonS3_schedule.conf");
    for (int n = 0; n < count; ++n) {
        AMAZONS3_SCHEDULE job = cloud_job(n);
        require(Amazons3_Add_Schedule(&job) == 0, "Amazons3_Add_Schedule");
    }
    return rig::content("/etc/config/amazonS3_schedule.conf");
}

bench::Work adding_cloud(int count) {
    return [count](State &state) {
        const std::string stored = cloud_jobs(count - 1);
        const std::string crontab = rig::content("/etc/config/crontab");
        for (auto _ : state) {
            state.PauseTiming();
            rig::put("/etc/config/amazonS3_schedule.conf", stored, 0600);
            rig::put("/etc/config/crontab", crontab);
            bench::let_files_settle();
            state.ResumeTiming();
            AMAZONS3_SCHEDULE job = cloud_job(count);
            require(Amazons3_Add_Schedule(&job) == 0, "Amazons3_Add_Schedule");
        }
    };
}

bench::Work listing_cloud(int count) {
    return [count](State &state) {
        (void)cloud_jobs(count);
        for (auto _ : state) {
            AMAZONS3_SCHEDULE *list = Amazons3_Get_Schedule();
            int listed = 0;
            for (const AMAZONS3_SCHEDULE *job = list; job; job = job->next)
                ++listed;
            Amazons3_Free_Schedule(list);
            require(listed == count, "Amazons3_Get_Schedule");
        }
    };
}

bench::Work naming(int taken) {
    return [taken](State &state) {
        const std::string folder = fmt::format("/share/Public/names{}", taken);
        rig::put(folder + "/IMG.JPG", "");
        for (int n = 1; n <= taken; ++n)
            rig::put(fmt::format("{}/IMG({}).JPG", folder, n), "");
        char out[512];
        for (auto _ : state)
            require(_check_new_filename("IMG.JPG", folder.c_str(), out, sizeof out) == 0,
                    "_check_new_filename");
    };
}

} // namespace

void bench::add_backup_comparisons() {
    rig::put_folder(usb_root);
    (void)unit_accounts();
    constexpr long long gib = 1LL << 30;
    const std::string copy = "`do_usb_copyV2`, 20,000 small files and 1 GiB";
    const std::string eighth = "`do_usb_copyV2`, 2,500 and 128 MiB";
    const std::string peer = "`cp -a` of the same";
    measure(copy, first_copy(20000, gib));
    measure(eighth, first_copy(2500, gib / 8));
    measure(peer, peer_copy(20000, gib));
    compare(copy, eighth, 10);
    compare(copy, peer, 1.5);

    const struct {
        std::string many, few;
        Work many_work, few_work;
        double at_most;
    } rows[] = {
        {"`do_usb_copyV2` again, unchanged, 20,000 small files and 1 GiB", "2,500 and 128 MiB",
         unchanged_copy(20000, gib), unchanged_copy(2500, gib / 8), 10},
        {"`Import_Backup_Users`, 8,000 users", "2,000", importing(8000), importing(2000), 10},
        {"`Amazons3_Add_Schedule`, 200th job", "25th", adding_cloud(200), adding_cloud(25), 10},
        {"`Amazons3_Get_Schedule`, 200 jobs", "25", listing_cloud(200), listing_cloud(25), 10},
        {"`_check_new_filename`, 8,000 names taken", "1,000", naming(8000), naming(1000), 10},
    };
    for (const auto &[many, few, many_work, few_work, at_most] : rows) {
        const std::string smaller = many.substr(0, many.find(',') + 2) + few;
        measure(many, many_work);
        measure(smaller, few_work);
        compare(many, smaller, at_most);
    }
}
