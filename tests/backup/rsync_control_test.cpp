#include <ostra/backup.h>
#include <ostra/platform/ini.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <csignal>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr char jobs_file[] = "/etc/config/rsync_schedule.conf";

struct Sleeper {
    pid_t pid = rig::in_child([] {
        pause();
        return 0;
    });
    Sleeper() = default;
    Sleeper(const Sleeper &) = delete;
    Sleeper &operator=(const Sleeper &) = delete;
    ~Sleeper() {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    bool stopped() const {
        int status = 0;
        return waitpid(pid, &status, WUNTRACED | WNOHANG) == pid && WIFSTOPPED(status);
    }
};

struct Progress {
    int state = -1, progress = -1, remaining = -1, error = -1;
    int64_t finished = -1;
    int result = -1;
};

Progress progress_of(int job) {
    Progress p;
    p.result = RSync_Get_Progress(job, &p.state, &p.progress, &p.remaining, &p.error, &p.finished);
    return p;
}

void job_keys(int job, const std::string &keys) {
    rig::put(jobs_file, rig::content(jobs_file) + "[Schedule" + std::to_string(job) + "]\n" + keys);
}

} // namespace

TEST(RsyncControl, PausesResumesAndStopsTheTransfer) {
    const Sleeper transfer, script;
    rig::put(jobs_file, "");
    job_keys(3,
             "PID = " + std::to_string(transfer.pid) + "\nScriptPID = 0\nProgress = 40\nRemainTime = 90\n");
    EXPECT_EQ(progress_of(3).state, RSYNC_TRANSFERRING);
    EXPECT_EQ(progress_of(3).progress, 40);
    EXPECT_EQ(RSync_Pause(3), 0);
    EXPECT_TRUE(rig::eventually([&] { return transfer.stopped(); }));
    EXPECT_EQ(rig::setting("Schedule3", "Paused", jobs_file), "1");
    const Progress paused = progress_of(3);
    EXPECT_EQ(paused.state, RSYNC_PAUSED);
    EXPECT_EQ(paused.remaining, 90);
    EXPECT_EQ(paused.result, 0);
    EXPECT_EQ(RSync_Resume(3), 0);
    EXPECT_EQ(rig::setting("Schedule3", "Paused", jobs_file), rig::missing);
    EXPECT_EQ(progress_of(3).state, RSYNC_TRANSFERRING);
    EXPECT_EQ(Is_RSync_Running(), 1);
    // A paused transfer that has not told its progress yet reports none.
    job_keys(6, "PID = " + std::to_string(transfer.pid) + "\nPaused = 1\n");
    const Progress early = progress_of(6);
    EXPECT_EQ(early.state, RSYNC_PAUSED);
    EXPECT_EQ(early.progress, 0);
    EXPECT_EQ(early.remaining, 0);
    EXPECT_NE(early.result, 0);

    // The transfer is killed, but a script that is not known cannot be interrupted.
    EXPECT_EQ(RSync_Stop(3), -ENXIO);
    EXPECT_TRUE(rig::eventually([&] { return waitpid(transfer.pid, nullptr, WNOHANG) == transfer.pid; }));

    // An idle job's stored id of 0 would stop the caller's own process group: it is never signalled.
    job_keys(4, "PID = 0\nScriptPID = -1\nErrorCode = 43\nFinished Time = 5000000000\n");
    EXPECT_EQ(RSync_Pause(4), -ENXIO);
    EXPECT_EQ(RSync_Resume(4), -ENXIO);
    EXPECT_EQ(RSync_Stop(4), -ENXIO);
    const Progress idle = progress_of(4);
    EXPECT_EQ(idle.state, RSYNC_IDLE);
    EXPECT_EQ(idle.error, -43);
    EXPECT_EQ(idle.finished, 5000000000);
    EXPECT_EQ(RSync_Pause(9), CONF_NOT_FOUND);

    // A script waiting between retries.
    job_keys(5, "PID = 0\nScriptPID = " + std::to_string(script.pid) + "\nErrorCode = 41\nRetry = 2\n");
    const Progress retrying = progress_of(5);
    EXPECT_EQ(retrying.state, RSYNC_RETRYING);
    EXPECT_EQ(retrying.progress, 2);
    EXPECT_EQ(retrying.error, 41);
    EXPECT_EQ(Is_RSync_Running(), 1);
    EXPECT_EQ(RSync_Stop(5), 0);
    EXPECT_EQ(RSync_Get_Progress(5, nullptr, nullptr, nullptr, nullptr, nullptr), -ENOENT);

    int value = 0;
    int64_t wide = 0;
    EXPECT_EQ(RSync_Schedule_Get_Integer(4, "Finished Time", &value, &wide), 0);
    EXPECT_EQ(wide, 5000000000);
    EXPECT_EQ(RSync_Schedule_Get_Integer(4, "Absent", &value, nullptr), CONF_NOT_FOUND);
}

TEST(RsyncControl, RunsAJobNowAndStoresItsStatus) {
    rig::put(jobs_file, "[Schedule2]\nStatus = 0\n");
    rig::stand_in("/etc/init.d/rsyncRR.sh",
                  {.script = "sed -i 's/^Status = .*/Status = 7/' " + std::string{jobs_file}});
    BACKUP_SCHEDULE job{};
    job.bk_pid = 2;
    job.usage = BACKUP_RSYNC_NOW;
    EXPECT_EQ(rsync_Now(&job), 7);
    EXPECT_EQ(job.status, 7);
    EXPECT_EQ(rig::commands(), rig::Lines{"/etc/init.d/rsyncRR.sh Schedule2"});
    EXPECT_NE(rig::setting("Schedule2", "Start Time", jobs_file), rig::missing);
    EXPECT_EQ(rig::setting("Schedule2", "Status", jobs_file), "7");

    job.usage = 2;
    EXPECT_EQ(rsync_Now(&job), 0);
    EXPECT_EQ(job.status, 2);
    EXPECT_EQ(rig::setting("Schedule2", "Status", jobs_file), "2");
    EXPECT_TRUE(rig::commands().empty());
    EXPECT_EQ(rsync_Now(nullptr), 0);
}

TEST(RsyncControl, ClassifiesTheFirstLineOfTheLog) {
    struct Case {
        const char *log;
        int result;
    };
    const Case cases[] = {
        {"rsync: failed to connect to 10.0.0.9 (10.0.0.9): No route to host (113)\n", -41},
        {"rsync: failed to connect to 10.0.0.9 (10.0.0.9): Connection refused (111)\n", -42},
        {"rsync: failed to connect to 10.0.0.9 (10.0.0.9): Connection timed out (110)\n", -1},
        {"rsync: [Receiver] failed to connect to 10.0.0.9 (111)\n", -1},
        {"rsync: readdir(\"/.\" (in data) failed: Input/output error (5)\n", -44},
        {"rsync: change_dir \"/x\" (in data) failed: No such file or directory (2)\n", -44},
        {"rsync: stat \"/x\" failed: Permission denied (13)\n", -1},
        {"rsync: writefd_unbuffered failed to write 4 bytes: Connection reset by peer (104)\n", -45},
        {"@ERROR: auth failed on module data\n", -43},
        {"@ERROR: Unknown module 'data'\n", -44},
        {"@ERROR: chroot failed\n", -44},
        {"@ERROR: Unknown command 'x'\n", -7},
        {"@ERROR: max connections (4) reached -- try again later\n", -1},
        {"io timeout after 600 seconds -- exiting\n", -46},
        {"file has vanished: \"/data/a\"\n", -47},
        {"Ignoring unknown parameter \"x\"\n", 0},
        {"error: rsync: stat \"/x\" failed (2)\n", -1},
        {"", 0},
    };
    for (const Case &c : cases) {
        rig::put("/tmp/rsync.log", c.log);
        EXPECT_EQ(RSync_Check_Error_From_Log("/tmp/rsync.log"), c.result) << c.log;
    }
    EXPECT_EQ(RSync_Check_Error_From_Log("/tmp/missing.log"), -2);
    EXPECT_EQ(RSync_Check_Error_From_Log("/tmp"), -3);
}
