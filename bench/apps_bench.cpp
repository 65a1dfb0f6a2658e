#include <ostra/apps.h>

#include "bench/comparison.h"
#include "tests/rig/rig.h"

#include <cstdlib>
#include <fmt/core.h>

namespace {

using bench::require;
using bench::Work;

/// Diamonds in a chain: the first of each four needs the next two, which need the fourth, which needs the
/// first of the next four.
std::string registry_of(int packages) {
    std::string text;
    for (int n = 0; n < packages; ++n) {
        std::string needs;
        const int corner = n % 4;
        if (corner == 0)
            needs = fmt::format("p{},p{}", n + 1, n + 2);
        else if (corner < 3)
            needs = fmt::format("p{}", n - corner + 3);
        else if (n + 1 < packages)
            needs = fmt::format("p{}", n + 1);
        text += fmt::format("[p{}]\nEnable = TRUE\nDependency = {}\n", n, needs);
    }
    return text;
}

Work ordering(int packages) {
    return [packages](benchmark::State &state) {
        rig::put("/etc/config/zpkg.conf", registry_of(packages));
        bench::let_files_settle();
        for (auto _ : state)
            for (const int direction : {0, 1}) {
                char *names = nullptr;
                require(Get_Zpkg_Exec_Order_List(direction, &names) == packages, "Get_Zpkg_Exec_Order_List");
                std::free(names);
            }
    };
}

constexpr char antivirus_logs[] = "/share/DATA1/.antivirus/log/";

/// Scan logs of about 1 MB each, a line for every file scanned and the summary at the end.
void put_antivirus_logs(int count) {
    rig::add_share("Public", {.path = "/share/DATA1/Public"});
    std::string scanned = "JobName = Nightly\nLogLastScanTime = 2026/12/01 02:00\n";
    for (int file = 0; scanned.size() < 1'000'000; ++file)
        scanned += fmt::format("/share/DATA1/Public/photos/2026/holiday/IMG_{:06}.JPG: OK\n", file);
    for (int log = 0; log < count; ++log)
        rig::put(fmt::format("{}log.{}-{}", antivirus_logs, log % 64 + 1, log / 64 + 1),
                 scanned + "Infected files: 0\nTime: 812.013 sec (13 m 32 s)\n");
}

Work antivirus_log_list(int count) {
    return [count](benchmark::State &state) {
        put_antivirus_logs(count);
        for (auto _ : state) {
            int listed = 0;
            ANTIVIRUS_LOG *logs = Antivirus_Logs_List(&listed);
            require(listed == count, "Antivirus_Logs_List");
            std::free(logs);
        }
        rig::erase(antivirus_logs);
    };
}

/// Quarantine records of 20 files a run, each with its quarantined copy.
void put_quarantine(int records) {
    std::string text;
    for (int record = 0; record < records; ++record) {
        if (record % 20 == 0)
            text += fmt::format("[Infected-{}.{}]\nJobName = Nightly\nInfectedFileNum = 20\n",
                                record / 20 % 64 + 1, record / 1280 + 1);
        const std::string path = fmt::format("/share/DATA1/Public/in/{}/file{}.exe", record / 1000, record);
        text += fmt::format("InfectedFile{0} = {1}\nInfectedVirus{0} = Eicar-Test-Signature\n",
                            record % 20 + 1, path);
        rig::put("/share/DATA1/.antivirus/quarantine" + path, "");
    }
    rig::put("/etc/config/antivirus.quarantine", text);
}

Work quarantine_list(int records) {
    return [records](benchmark::State &state) {
        put_quarantine(records);
        for (auto _ : state) {
            int listed = 0;
            ANTIVIRUS_QUARANTINE *files = Antivirus_Quarantined_Files_List(&listed);
            require(listed == records, "Antivirus_Quarantined_Files_List");
            std::free(files);
        }
        rig::erase("/share/DATA1/.antivirus/quarantine");
    };
}

Work antivirus_job_list(int jobs) {
    return [jobs](benchmark::State &state) {
        std::string text;
        for (int job = 1; job <= jobs; ++job)
            text += fmt::format(
                "[Job {}]\nJobName = Job {}\nJobScanDirs = Public,Multimedia\nJobSchedule = daily\n"
                "JobScheduleDaily = 2,30\nLogLastScanTime = 2026/12/01 02:00\n",
                job, job);
        rig::put("/etc/config/antivirus.jobs", text);
        bench::let_files_settle();
        for (auto _ : state) {
            int listed = 0;
            ANTIVIRUS_JOB *list = Antivirus_Jobs_List(&listed);
            require(listed == jobs, "Antivirus_Jobs_List");
            release_jobs_list(list, listed);
        }
    };
}

/// The transcoding queue as one page of all its entries, each with a path that holds a colon.
Work queue_listing(int entries) {
    return [entries](benchmark::State &state) {
        std::string lines;
        for (int n = 0; n < entries; ++n)
            lines +=
                fmt::format("{}:/share/Video/a:{}.mp4:waiting:4:5:6:0x10001:8:9:ten:11:{}\n", n, n, entries);
        rig::put("/tmp/queue.txt", lines);
        rig::stand_in("/usr/local/medialibrary/bin/mytranscodecmd", {.script = "cat /tmp/queue.txt"});
        for (auto _ : state) {
            TRANSCODE_QUEUE_ENTRY *list = nullptr;
            int total = 0;
            const int count = MediaLib_Transcode_Queue_List_by_Paging(7, &list, 1, entries, &total, 0);
            require(count == entries && total == entries, "MediaLib_Transcode_Queue_List_by_Paging");
            require(MediaLib_Free_Transcode_Queue_List(count, &list) == 0,
                    "MediaLib_Free_Transcode_Queue_List");
        }
    };
}

} // namespace

void bench::add_apps_comparisons() {
    const std::string many = "`Get_Zpkg_Exec_Order_List`, both directions, 200 packages in chained diamonds";
    const std::string few = "`Get_Zpkg_Exec_Order_List`, both directions, 24";
    measure(many, ordering(200));
    measure(few, ordering(24));
    compare(many, few, 10);

    const std::string all_logs = "`Antivirus_Logs_List`, 2,000 logs of 1 MB";
    const std::string some_logs = "`Antivirus_Logs_List`, 250 logs";
    measure(all_logs, antivirus_log_list(2000));
    measure(some_logs, antivirus_log_list(250));
    compare(all_logs, some_logs, 10);

    const std::string all_files = "`Antivirus_Quarantined_Files_List`, 20,000 quarantined files";
    const std::string some_files = "`Antivirus_Quarantined_Files_List`, 2,500";
    measure(all_files, quarantine_list(20000));
    measure(some_files, quarantine_list(2500));
    compare(all_files, some_files, 10);

    const std::string all_jobs = "`Antivirus_Jobs_List`, 64 jobs";
    const std::string some_jobs = "`Antivirus_Jobs_List`, 8";
    measure(all_jobs, antivirus_job_list(64));
    measure(some_jobs, antivirus_job_list(8));
    compare(all_jobs, some_jobs, 10);

    const std::string queue = "`MediaLib_Transcode_Queue_List_by_Paging`, 50,000 queue lines";
    const std::string short_queue = "`MediaLib_Transcode_Queue_List_by_Paging`, 6,250";
    measure(queue, queue_listing(50000));
    measure(short_queue, queue_listing(6250));
    compare(queue, short_queue, 10);
}
