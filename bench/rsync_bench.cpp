#include "bench/comparison.h"
#include "tests/rig/rig.h"

#include <cstdlib>
#include <cstring>
#include <fmt/core.h>
#include <ostra/backup.h>

using bench::require;
using benchmark::State;

namespace {

constexpr char rsync_jobs[] = "/etc/config/rsync_schedule.conf";
constexpr char vorl_jobs[] = "/etc/config/vorl.conf";

BACKUP_SCHEDULE rsync_job(int n) {
    BACKUP_SCHEDULE job{};
    std::snprintf(job.name, sizeof job.name, "job%d", n);
    std::strcpy(job.remote.volume, "Backup");
    std::strcpy(job.remote.path, "/unit1");
    std::strcpy(job.local.volume, "Public");
    std::strcpy(job.local.path, "/docs");
    std::strcpy(job.cifs.server.location, "10.0.0.9");
    std::strcpy(job.cifs.user.name, "rsync");
    std::strcpy(job.cifs.user.passwd, "secret");
    job.rsync_port = 873;
    job.t_type = BACKUP_SCHEDULE_DAILY;
    job.t_hour = n % 24;
    return job;
}

/// The job file with `count` jobs, made once through the library.
std::string rsync_file(int count) {
    rig::erase(rsync_jobs);
    for (int n = 0; n < count; ++n) {
        BACKUP_SCHEDULE job = rsync_job(n);
        require(rsync_Add_Schedule(&job) == 0, "rsync_Add_Schedule");
    }
    return rig::content(rsync_jobs);
}

bench::Work adding_rsync(int count) {
    const std::string stored = rsync_file(count - 1);
    return [stored, count](State &state) {
        for (auto _ : state) {
            state.PauseTiming();
            rig::put(rsync_jobs, stored);
            state.ResumeTiming();
            BACKUP_SCHEDULE job = rsync_job(count);
            require(rsync_Add_Schedule(&job) == 0, "rsync_Add_Schedule");
        }
    };
}

bench::Work listing_rsync(int count) {
    const std::string stored = rsync_file(count);
    return [stored, count](State &state) {
        rig::put(rsync_jobs, stored);
        for (auto _ : state) {
            BACKUP_SCHEDULE *list = rsync_get_Schedule();
            int listed = 0;
            for (const BACKUP_SCHEDULE *job = list; job; job = job->next)
                ++listed;
            rsync_Free_Schedule(list);
            require(listed == count, "rsync_get_Schedule");
            require(Is_RSync_Running() == 0, "Is_RSync_Running");
        }
    };
}

VORL_JOB vorl_job(int n) {
    VORL_JOB job{};
    std::snprintf(job.job_name, sizeof job.job_name, "job%d", n);
    job.job_enable = 1;
    std::strcpy(job.local_share_name, "Public");
    std::strcpy(job.local_dir_name, "/docs");
    std::strcpy(job.local_path, "/share/Public");
    std::strcpy(job.remote_server_ip, "10.0.0.9");
    std::strcpy(job.remote_share_name, "Backup");
    return job;
}

std::string vorl_file(int count) {
    rig::erase(vorl_jobs);
    for (int n = 0; n < count; ++n) {
        VORL_JOB job = vorl_job(n);
        require(add_vorlc_job(&job) == 0, "add_vorlc_job");
    }
    return rig::content(vorl_jobs);
}

bench::Work adding_vorl(int count) {
    const std::string stored = vorl_file(count - 1);
    return [stored, count](State &state) {
        for (auto _ : state) {
            state.PauseTiming();
            rig::put(vorl_jobs, stored);
            state.ResumeTiming();
            VORL_JOB job = vorl_job(count);
            require(add_vorlc_job(&job) == 0, "add_vorlc_job");
        }
    };
}

bench::Work listing_vorl(int count) {
    const std::string stored = vorl_file(count);
    return [stored, count](State &state) {
        rig::put(vorl_jobs, stored);
        for (auto _ : state) {
            VORL_JOB *jobs = nullptr;
            require(get_vorl_jobs(&jobs) == count, "get_vorl_jobs");
            std::free(jobs);
        }
    };
}

bench::Work appending(int count) {
    return [count](State &state) {
        for (auto _ : state) {
            STR_LIST *list = Str_List_Init(0);
            for (int n = 0; n < count; ++n)
                require(Str_List_Append_String(&list, "a folder name") == n + 1, "Str_List_Append_String");
            Str_List_Free(list);
        }
    };
}

} // namespace

void bench::add_rsync_comparisons() {
    rig::stand_in("/usr/bin/crontab");
    const struct {
        std::string many, few;
        Work many_work, few_work;
    } rows[] = {
        {"`rsync_Add_Schedule`, 200th job", "25th", adding_rsync(200), adding_rsync(25)},
        {"`rsync_get_Schedule` and `Is_RSync_Running`, 200 jobs", "25", listing_rsync(200),
         listing_rsync(25)},
        {"`add_vorlc_job`, 200th job", "25th", adding_vorl(200), adding_vorl(25)},
        {"`get_vorl_jobs`, 200 jobs", "25", listing_vorl(200), listing_vorl(25)},
        {"`Str_List_Append_String`, 80,000 texts", "10,000", appending(80000), appending(10000)},
    };
    for (const auto &[many, few, many_work, few_work] : rows) {
        const std::string smaller = many.substr(0, many.find(',') + 2) + few;
        measure(many, many_work);
        measure(smaller, few_work);
        compare(many, smaller, 10);
    }
}
