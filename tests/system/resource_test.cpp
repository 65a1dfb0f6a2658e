#include <ostra/system.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char snapshot[] = "/tmp/.zsys.info/resource";
constexpr char work_file[] = "/tmp/.zsys.info/resource.tmp";

PROC_STAT_SAMPLE process(int pid, const char *comm, unsigned long utime, char state = 'S', int pgrp = 1,
                         long rss = 0) {
    PROC_STAT_SAMPLE row{};
    row.pid = pid;
    std::strncpy(row.comm, comm, sizeof row.comm - 1);
    row.state = state;
    row.pgrp = pgrp;
    row.utime = utime;
    row.rss = rss;
    return row;
}

const PROC_RESOURCE_INFO *find_pid(const PROC_RESOURCE_INFO *rows, int count, int pid) {
    for (int i = 0; i < count; ++i)
        if (rows[i].pid == pid)
            return &rows[i];
    return nullptr;
}

} // namespace

TEST(ResourceSnapshot, IsTakenFromTheRealProc) {
    rig::skip_sleeps();
    ASSERT_EQ(Generate_System_Resource_File(), 0);
    const std::string text = rig::content(snapshot);
    EXPECT_TRUE(text.starts_with("CPU_INFO ")) << text;
    EXPECT_HAS(text, "\nCPU_LOAD_AVG ");
    EXPECT_HAS(text, "\nMEM_INFO ");
    EXPECT_HAS(text, "\nPROC_INFO 1 ");
    EXPECT_FALSE(rig::present(work_file));
    EXPECT_EQ(rig::mode_of("/tmp/.zsys.info") & 07777, 0755U);

    SYS_RESOURCE_INFO info;
    std::memset(&info, 0xff, sizeof info);
    ASSERT_EQ(Get_System_Resource(&info, SYS_RESOURCE_PROC | SYS_RESOURCE_CPU | SYS_RESOURCE_MEM), 0);
    EXPECT_EQ(info.cpu_count, std::min(sysconf(_SC_NPROCESSORS_CONF) + 1, 65L));
    EXPECT_GE(info.socket_count, 1);
    EXPECT_EQ(info.physical_id[0], -1);
    EXPECT_GT(info.mem[MEM_TOTAL], 0U);
    EXPECT_EQ(info.mem[MEM_USED] + info.mem[MEM_AVAILABLE], info.mem[MEM_TOTAL]);
    const PROC_RESOURCE_INFO *self = find_pid(info.proc, static_cast<int>(info.proc_count), getpid());
    ASSERT_NE(self, nullptr);
    EXPECT_STREQ(self->comm, "system_tests");
    EXPECT_STREQ(self->label, "sys_proc");
    EXPECT_STREQ(self->user, getpwuid(geteuid())->pw_name);
    EXPECT_EQ(self->state, 'R');
    EXPECT_GT(self->mem, 0U);
    Free_System_Resource(&info);
    EXPECT_EQ(info.proc, nullptr);
    Free_System_Resource(nullptr);
    EXPECT_EQ(Get_System_Resource(nullptr, 1), -1);
}

TEST(ResourceSnapshot, AFreshSnapshotOrAnotherWriterIsLeftAlone) {
    rig::put(work_file, "");
    EXPECT_EQ(Generate_System_Resource_File(), 0);
    EXPECT_FALSE(rig::present(snapshot));
    SYS_RESOURCE_INFO info{};
    EXPECT_EQ(Get_System_Resource(&info, SYS_RESOURCE_MEM), -1);

    rig::put(snapshot, "CPU_INFO 1 2 3 4 5\nMEM_INFO 9 8 7 6 5 4 3 2 1\n");
    EXPECT_EQ(Get_System_Resource(&info, SYS_RESOURCE_MEM | SYS_RESOURCE_CPU), 0);
    EXPECT_EQ(info.cpu_count, 1);
    EXPECT_EQ(info.cpu[0].system, 4);
    EXPECT_EQ(info.busy[0], 1);
    const unsigned figures[] = {9, 8, 5, 4, 7, 6, 3, 2, 1};
    EXPECT_EQ(std::memcmp(info.mem, figures, sizeof figures), 0);
    Free_System_Resource(&info);
    EXPECT_EQ(Get_System_Resource(&info, SYS_RESOURCE_PROC), -1);
    EXPECT_EQ(rig::content(work_file), "");
}

TEST(ResourceSnapshot, ADeadWritersWorkFileIsTakenOver) {
    rig::skip_sleeps();
    rig::put(work_file, "half");
    ASSERT_EQ(rig::shell("touch -d '2 minutes ago' /tmp/.zsys.info/resource.tmp").status, 0);
    rig::put("/tmp/.zsys.info.old", "");
    EXPECT_EQ(Generate_System_Resource_File(), 0);
    EXPECT_HAS(rig::content(snapshot), "PROC_INFO");
    EXPECT_EQ(rig::seconds_slept(), 0.1);

    ASSERT_EQ(rig::shell("touch -d '10 seconds ago' /tmp/.zsys.info/resource").status, 0);
    EXPECT_EQ(Generate_System_Resource_File(), 0);
    EXPECT_EQ(rig::seconds_slept(), 2.1);
}

TEST(ResourceSnapshot, AFileInThePlaceOfTheFolderIsReplaced) {
    rig::skip_sleeps();
    rig::put("/tmp/.zsys.info", "not a folder");
    EXPECT_EQ(Generate_System_Resource_File(), 0);
    EXPECT_HAS(rig::content(snapshot), "MEM_INFO");
}

TEST(ResourceSnapshot, LinesSurviveOddOwnersLabelsAndCommands) {
    rig::put_folder("/tmp/.zsys.info");
    const int fd = open(snapshot, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    CPU_RESOURCE_INFO cpu[2] = {};
    cpu[0].busy = 12.5;
    cpu[0].load_avg[1] = 0.75;
    cpu[0].running = 3;
    cpu[1].iowait = 1;
    const unsigned figures[9] = {1000, 400, 10, 20, 300, 600, 50, 5, 45};
    PROC_RESOURCE_INFO rows[4] = {};
    rows[0] = {.pid = 7, .user = "ann smith", .state = 'S', .cpu = 1.5, .mem = 10240, .mem_text = "10M"};
    std::strcpy(rows[0].label, "Photo Station");
    std::memset(rows[0].comm, 'c', 79);
    rows[1] = {.pid = 8, .user = "", .state = 'R', .tx_bytes = 5, .rx_bytes = 6};
    rows[2] = {.pid = 9, .user = "eve\"x", .state = 'Z', .cpu_time = 77};
    std::strcpy(rows[2].label, "a\"b");
    std::strcpy(rows[2].comm, "fake\"\nPROC_INFO 1 root");
    rows[3] = {.pid = 10, .user = "bob", .state = 'S'};
    ASSERT_EQ(Write_CPU_Info(fd, cpu, 2), 0);
    ASSERT_EQ(Write_Mem_Info(fd, figures), 0);
    ASSERT_EQ(Write_Proc_Info(fd, rows, 4), 0);
    close(fd);
    // The clock stands at the snapshot's own time: one that is seconds old would be taken anew from /proc,
    // as on a loaded machine it can be between the writing and this line.
    struct stat written {};
    ASSERT_EQ(stat(snapshot, &written), 0);
    rig::stop_clock(written.st_mtime);
    EXPECT_EQ(Write_Proc_Info(-1, rows, 1), -1);
    EXPECT_EQ(Write_Proc_Info(1, rows, 0), -1);
    EXPECT_EQ(Write_CPU_Info(1, nullptr, 1), -1);
    // A count that no table can have is refused before anything is read or written.
    const int sink = open("/dev/null", O_WRONLY);
    EXPECT_EQ(Write_CPU_Info(sink, cpu, INT_MAX), -1);
    EXPECT_EQ(Write_Proc_Info(sink, rows, INT_MAX), -1);
    PROC_RESOURCE_INFO unended = rows[3];
    std::memset(unended.label, 'x', sizeof unended.label);
    EXPECT_EQ(Write_Proc_Info(sink, &unended, 1), -1);
    close(sink);
    EXPECT_HAS(rig::content(snapshot), "CPU_LOAD_AVG 0.000000 0.750000 0.000000 3\n");

    SYS_RESOURCE_INFO info{};
    ASSERT_EQ(Get_System_Resource(&info, SYS_RESOURCE_PROC | SYS_RESOURCE_CPU | SYS_RESOURCE_MEM), 0);
    ASSERT_EQ(info.proc_count, 4U);
    EXPECT_STREQ(info.proc[0].user, "ann smith");
    EXPECT_STREQ(info.proc[0].label, "Photo Station");
    EXPECT_EQ(std::string(info.proc[0].comm), std::string(79, 'c'));
    EXPECT_EQ(info.proc[0].mem, 10240U);
    EXPECT_STREQ(info.proc[0].mem_text, "10M");
    EXPECT_DOUBLE_EQ(info.proc[0].cpu, 1.5);
    EXPECT_STREQ(info.proc[1].user, "");
    EXPECT_STREQ(info.proc[1].label, "");
    EXPECT_EQ(info.proc[1].state, 'R');
    EXPECT_EQ(info.proc[1].tx_bytes, 5U);
    EXPECT_EQ(info.proc[1].rx_bytes, 6U);
    EXPECT_STREQ(info.proc[2].user, "eve?x");
    EXPECT_STREQ(info.proc[2].label, "a?b");
    EXPECT_STREQ(info.proc[2].comm, "fake??PROC_INFO 1 root");
    EXPECT_EQ(info.proc[2].cpu_time, 77U);
    EXPECT_EQ(info.proc[3].pid, 10);
    EXPECT_EQ(info.cpu_count, 2);
    EXPECT_DOUBLE_EQ(info.cpu[0].load_avg[1], 0.75);
    EXPECT_EQ(info.cpu[0].running, 3);
    EXPECT_DOUBLE_EQ(info.busy[0], 12.5);
    EXPECT_EQ(std::memcmp(info.mem, figures, sizeof figures), 0);
    Free_System_Resource(&info);
}

TEST(ResourceFigures, ProcessesShareTheInterval) {
    rig::put("/tmp/znethogs.conf", "[4000001]\nproc_tx = 100\nproc_rx = 200\n[4000002]\nproc_rx = 9\n");
    CPU_STAT_SAMPLE before[1] = {}, after[1] = {};
    after[0].idle = 82;
    const PROC_STAT_SAMPLE earlier[] = {process(4000001, "kworker", 10, 'S', 0, 2560),
                                        process(4000003, "ended", 50), process(4000004, "old", 1)};
    const PROC_STAT_SAMPLE now[] = {
        process(4000001, "kworker", 20, 'S', 0, 2560), process(4000002, "proftpd", 5, 'R', 7, 2559),
        process(4000004, "reused", 9), process(4000009, "browser-velk-ch", 3, 'R')};
    PROC_RESOURCE_INFO *rows = nullptr;
    int count = 0;
    ASSERT_EQ(Cal_Proc_Info(before, after, earlier, 3, now, 4, &rows, &count), 0);
    ASSERT_EQ(count, 3);
    EXPECT_DOUBLE_EQ(after[0].proc_user_sum, 18);
    EXPECT_EQ(after[0].running, 2);
    EXPECT_EQ(rows[0].pid, 4000001);
    EXPECT_DOUBLE_EQ(rows[0].cpu, 10);
    EXPECT_STREQ(rows[0].mem_text, "10M");
    EXPECT_EQ(rows[0].mem, 10240U);
    EXPECT_STREQ(rows[0].label, "Kernel Processes");
    EXPECT_EQ(rows[0].tx_bytes, 100U);
    EXPECT_EQ(rows[0].rx_bytes, 200U);
    EXPECT_STREQ(rows[0].user, "");
    EXPECT_EQ(rows[1].pid, 4000002);
    EXPECT_DOUBLE_EQ(rows[1].cpu, 5);
    EXPECT_STREQ(rows[1].mem_text, "10236K");
    EXPECT_STREQ(rows[1].label, "ftp");
    EXPECT_EQ(rows[1].tx_bytes, 0U);
    EXPECT_EQ(rows[1].rx_bytes, 9U);
    EXPECT_EQ(rows[2].pid, 4000009);
    EXPECT_DOUBLE_EQ(rows[2].cpu, 3);
    EXPECT_STREQ(rows[2].label, "browser-velk");
    std::free(rows);

    EXPECT_EQ(Cal_Proc_Info(before, after, earlier, 0, now, 4, &rows, &count), -1);
    EXPECT_EQ(Cal_Proc_Info(before, nullptr, earlier, 3, now, 4, &rows, &count), -1);
}

TEST(ResourceFigures, ProcessorsAndMemory) {
    CPU_STAT_SAMPLE before[2] = {}, after[2] = {};
    after[0] = {.user = 40, .nice = 10, .system = 20, .idle = 100, .iowait = 10};
    after[0].proc_user_sum = 30;
    after[0].proc_system_sum = 10;
    after[0].running = 4;
    after[0].load_avg[0] = 1.5;
    after[1] = {.user = 10, .system = 20, .idle = 50, .irq = 10};
    CPU_RESOURCE_INFO *rows = nullptr;
    ASSERT_EQ(Cal_CPU_Info(before, after, 2, &rows), 0);
    EXPECT_DOUBLE_EQ(rows[0].user, 100.0 * 30 / 150);
    EXPECT_DOUBLE_EQ(rows[0].system, 100.0 * 10 / 150);
    EXPECT_DOUBLE_EQ(rows[0].busy, 100.0 * 40 / 150);
    EXPECT_DOUBLE_EQ(rows[0].other, 100.0 * 10 / 150);
    EXPECT_DOUBLE_EQ(rows[0].load_avg[0], 1.5);
    EXPECT_EQ(rows[0].running, 4);
    EXPECT_DOUBLE_EQ(rows[1].user, 100.0 * 7.5 / 77.5);
    EXPECT_DOUBLE_EQ(rows[1].other, 100.0 * 10 / 77.5);
    std::free(rows);
    EXPECT_EQ(Cal_CPU_Info(before, after, 0, &rows), -1);
    EXPECT_EQ(Cal_CPU_Info(before, after, INT_MAX, &rows), -1);

    unsigned figures[9];
    MEM_STAT_SAMPLE memory{.mem_total = 1000,
                           .mem_free = 100,
                           .buffers = 50,
                           .cached = 200,
                           .swap_total = 0,
                           .swap_free = 7,
                           .sreclaimable = 30,
                           .shmem = 80};
    ASSERT_EQ(Cal_Mem_Info(&memory, figures), 0);
    const unsigned expected[] = {1000, 700, 50, 200, 100, 300, 0, 0, 7};
    EXPECT_EQ(std::memcmp(figures, expected, sizeof expected), 0);
    memory.shmem = 500;
    memory.swap_total = 10;
    ASSERT_EQ(Cal_Mem_Info(&memory, figures), 0);
    EXPECT_EQ(figures[MEM_AVAILABLE], 380U);
    EXPECT_EQ(figures[MEM_SWAP_USED], 3U);
    memory.mem_total = 0;
    EXPECT_EQ(Cal_Mem_Info(&memory, figures), -1);
    EXPECT_EQ(Cal_Mem_Info(nullptr, figures), -1);
}

TEST(ResourceFigures, OneShotFigures) {
    EXPECT_GT(Get_Mem_Info("MemTotal"), 0);
    EXPECT_EQ(Get_Mem_Info("NoSuchKey"), 0);
    EXPECT_EQ(Get_Mem_Info(nullptr), 0);
    rig::put("/tmp/meminfo", "MemTotal:        2048 kB\nDirectMap4k:     20480 kB\n");
    rig::show_file_at("/proc/meminfo", "/tmp/meminfo");
    EXPECT_EQ(Get_Mem_Info("MemTotal"), 2);
    EXPECT_EQ(Get_Mem_Info("DirectMap4k"), 20);
    rig::show_file_at("/proc/meminfo", "/proc/meminfo");
    EXPECT_GT(Get_System_Uptime(), 0UL);
    rig::stand_in("/usr/bin/top", {.output = "12.5 used\nmore\n"});
    EXPECT_DOUBLE_EQ(Get_CPU_Usage(), 12.5);
    // top goes on printing until its reader goes away.
    rig::stand_in("/usr/bin/top", {.script = "while :; do echo 7.5 used; sleep 0.1; done"});
    EXPECT_DOUBLE_EQ(Get_CPU_Usage(), 7.5);
    rig::erase("/usr/bin/top");
    EXPECT_DOUBLE_EQ(Get_CPU_Usage(), 0);

    CPU_STAT_SAMPLE *cpu = nullptr;
    int count = 0;
    ASSERT_EQ(Get_CPU_Data(&cpu, &count), 0);
    EXPECT_GE(count, 2);
    std::free(cpu);
    EXPECT_EQ(Get_CPU_Data(nullptr, &count), -1);
    EXPECT_EQ(Get_Proc_Data(nullptr, &count), -1);
    EXPECT_EQ(Get_Mem_Data(nullptr), -1);
}
