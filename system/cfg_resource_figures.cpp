/*
 * Turns two raw samples of the kernel's counters into percentages and per-process rows. The work
 * hangs on differences: the processes of both samples are paired by pid, their used ticks are
 * summed into the first row of the newer CPU sample, and every percentage is taken against a total
 * built from those sums. For that reason Cal_Proc_Info has to run before Cal_CPU_Info on the same
 * newer CPU sample, which it changes. Cal_Mem_Info needs one sample only and no particular place
 * in the order. Owners, labels and traffic are looked up live while the rows are built, not taken
 * from the samples.
 */
#include <ostra/system/resource.h>

#include "core/ini_file.h"
#include "core/setting.h"
#include "support/account.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"
#include "system/process_stat.h"

#include <algorithm>
#include <fmt/core.h>
#include <map>
#include <span>
#include <unistd.h>

using namespace ostra;

// These records cross the C interface, so a changed field that alters a size stops the build here
// instead of shifting the layout under callers.
static_assert(sizeof(CPU_RESOURCE_INFO) == 112);
static_assert(sizeof(PROC_RESOURCE_INFO) == 304);
static_assert(sizeof(UNCLASSED_PROC) == 160);

extern "C" {

const UNCLASSED_PROC g_unclassed_proc_tbl[4] = {
    {"proftpd", "ftp"},
    {"php-fpm-zweb", "webserver"},
    {"zLogEngined", "ZuLog"},
    {"browser-velk-chrome", "browser-velk"},
};

} // extern "C"

namespace {

constexpr char traffic_file[] = "/tmp/znethogs.conf";
constexpr size_t max_environment_size = 8191;
constexpr std::string_view package_variable = "ZAVO_ZPKG=";
constexpr size_t kernel_name_length = 15;

// The bytes that each process sent and received, in the section of its pid, through the field calls.
constexpr Text sent_bytes = Key{"", "proc_tx", traffic_file, Via::field}.as_text("0");
// Same section, file and default as sent_bytes; only the name of the field differs.
constexpr Text received_bytes = sent_bytes.named("proc_rx");

/// The user and group databases, each id asked once.
class Accounts {
public:
    const std::optional<std::string> &user(uid_t id) {
        // An id that is not found is stored as an empty optional, so a failed lookup is not
        // repeated either. Map nodes stay where they are, so a reference returned earlier remains
        // valid while further ids are added.
        auto [entry, added] = users_.try_emplace(id);
        if (added)
            if (const auto found = find_user_by_id(id))
                entry->second = found->name;
        return entry->second;
    }
    bool has_group(gid_t id) {
        auto [entry, added] = groups_.try_emplace(id, false);
        if (added)
            entry->second = find_group_by_id(id).has_value();
        return entry->second;
    }

private:
    std::map<uid_t, std::optional<std::string>> users_;
    std::map<gid_t, bool> groups_;
};

/// The user of the process, or of the nearest ancestor whose owner and group are both known.
std::string owner_of(const PROC_STAT_SAMPLE &process, Accounts &accounts) {
    // Parents are read one by one while processes come and go, so the chain is no fixed thing; the
    // bound is what surely ends the climb.
    constexpr int max_ancestors = 64;
    int pid = process.pid;
    for (int step = 0; step < max_ancestors; ++step) {
        const auto folder = file_info(fmt::format("/proc/{}", pid));
        // The process has ended since it was sampled: the owner stays empty, and the row is still
        // reported.
        if (!folder)
            return {};
        const auto &name = accounts.user(folder->st_uid);
        if (name && accounts.has_group(folder->st_gid))
            return *name;
        const auto parent =
            parse_process_stat(read_at_most(fmt::format("/proc/{}/stat", pid), max_stat_size));
        // The first process has parent 0, so the climb ends there without a name.
        if (!parent || parent->ppid <= 0)
            return {};
        pid = parent->ppid;
    }
    return {};
}

// The environment is read only up to max_environment_size bytes, so a variable that starts beyond
// that is not found. An unreadable environment gives no package, just as one without the variable
// does.
std::optional<std::string> package_of(int pid) {
    std::string environment = read_at_most(fmt::format("/proc/{}/environ", pid), max_environment_size);
    // The kernel separates the variables with NUL bytes. Turning these into newlines lets
    // split_lines find each one: "A=1", NUL, "ZAVO_ZPKG=mail" becomes two lines, and the second
    // yields "mail".
    for (char &c : environment)
        if (static_cast<unsigned char>(c) < 32)
            c = '\n';
    for (const std::string_view line : split_lines(environment))
        if (line.starts_with(package_variable) && line.size() - package_variable.size() < PROC_NAME_SIZE)
            return std::string{line.substr(package_variable.size())};
    return std::nullopt;
}

// The first rule that fits decides: process group 0, then the package named in the environment,
// then the table of known commands, and "sys_proc" for the rest.
std::string label_of(const PROC_STAT_SAMPLE &process) {
    if (process.pgrp == 0)
        return "Kernel Processes";
    if (auto package = package_of(process.pid))
        return std::move(*package);
    std::string label = "sys_proc";
    const std::string_view command = field_text(process.comm);
    // The kernel keeps only 15 characters of a command name, so the table's name is cut alike
    // before comparing: "browser-velk-chrome" is matched as "browser-velk-ch". The comparison is
    // exact otherwise, not by prefix.
    for (const UNCLASSED_PROC &known : g_unclassed_proc_tbl)
        if (command == field_text(known.name).substr(0, kernel_name_length))
            label = known.label;
    return label;
}

PROC_RESOURCE_INFO describe(const PROC_STAT_SAMPLE &process, double ticks, Accounts &accounts,
                            const IniFile &traffic) {
    static const long page_size = sysconf(_SC_PAGESIZE);
    static const long ticks_per_second = sysconf(_SC_CLK_TCK);
    PROC_RESOURCE_INFO row{};
    row.pid = process.pid;
    row.state = process.state;
    // Not yet a percentage: Cal_Proc_Info divides it by the total ticks once the row is built.
    row.cpu = 100.0 * ticks;
    // The resident size is counted in pages. With pages of 4096 bytes, 2559 pages make 10236 and
    // are shown as "10236K", while 2560 make 10240 and are shown as "10M".
    const long long kib = static_cast<long long>(page_size) * process.rss / 1024;
    row.mem = static_cast<unsigned>(kib);
    copy_text(row.mem_text, kib > 10239 ? fmt::format("{}M", kib / 1024) : fmt::format("{}K", kib));
    // Includes the time of children that were waited for. The sum is in clock ticks and is cut to
    // whole seconds: 250 user and 99 system ticks at 100 a second give 3.
    row.cpu_time = static_cast<unsigned long long>(
        (static_cast<long long>(process.utime + process.stime) + process.cutime + process.cstime) /
        (ticks_per_second > 0 ? ticks_per_second : 100));
    const std::string section = std::to_string(process.pid);
    row.tx_bytes = static_cast<unsigned long long>(leading_integer(sent_bytes.in(section).get(traffic)));
    row.rx_bytes = static_cast<unsigned long long>(leading_integer(received_bytes.in(section).get(traffic)));
    copy_text(row.user, owner_of(process, accounts));
    copy_text(row.label, label_of(process));
    copy_text(row.comm, field_text(process.comm));
    return row;
}

// The pid alone is not enough, since the kernel can give it to a new process between the samples.
// A process that changes its name in that time is also taken for another one.
constexpr bool same_process(const PROC_STAT_SAMPLE &a, const PROC_STAT_SAMPLE &b) {
    return a.pid == b.pid && std::string_view{a.comm} == std::string_view{b.comm};
}

// Sums the ticks that are charged to no process here, so interrupts and stolen time count as well
// as idle time. The arithmetic is unsigned and modular: iowait falling by 2 while idle grows by
// 100 still gives 98.
double idle_ticks(const CPU_STAT_SAMPLE &before, const CPU_STAT_SAMPLE &now) {
    return static_cast<double>((now.idle - before.idle) + (now.iowait - before.iowait) +
                               (now.irq - before.irq) + (now.softirq - before.softirq) +
                               (now.steal - before.steal));
}

// The pointer leads into the caller's second sample, which must outlive this record.
struct Produced {
    const PROC_STAT_SAMPLE *process;
    double ticks;
};

/// Each process of the second sample with the ticks that it used since the first, all of them when it is
/// new, found by walking both lists in the order of their pids; their user and system ticks are added to
/// `all`. A pid that now belongs to another program is left out.
std::vector<Produced> produced_ticks(std::span<const PROC_STAT_SAMPLE> prev,
                                     std::span<const PROC_STAT_SAMPLE> cur, CPU_STAT_SAMPLE &all) {
    std::vector<Produced> produced;
    size_t earlier = 0, now = 0;
    // Both lists must ascend by pid, as Get_Proc_Data leaves them. With pids 1, 5, 9 before and 1,
    // 7, 9 now, 5 is skipped as ended, 7 counts as new, and 1 and 9 give differences.
    while (now < cur.size()) {
        const PROC_STAT_SAMPLE &current = cur[now];
        if (earlier < prev.size() && prev[earlier].pid < current.pid) {
            ++earlier;
            continue;
        }
        const bool continuing = earlier < prev.size() && prev[earlier].pid == current.pid;
        if (continuing && !same_process(prev[earlier], current)) {
            // Both sides advance, and neither the list nor the sums in `all` receive this pid's
            // ticks.
            ++earlier, ++now;
            continue;
        }
        const PROC_STAT_SAMPLE *before = continuing ? &prev[earlier] : nullptr;
        // Converted before subtracting, so that a counter that went down gives a small negative
        // number and not a huge unsigned one.
        const double user =
            static_cast<double>(current.utime) - (before ? static_cast<double>(before->utime) : 0);
        const double system =
            static_cast<double>(current.stime) - (before ? static_cast<double>(before->stime) : 0);
        all.proc_user_sum += user;
        all.proc_system_sum += system;
        produced.push_back({&current, user + system});
        if (continuing)
            ++earlier;
        ++now;
    }
    return produced;
}

} // namespace

int Cal_Mem_Info(const MEM_STAT_SAMPLE *sample, unsigned int figures[9]) {
    if (!sample || !figures || sample->mem_total == 0)
        return -1;
    const MEM_STAT_SAMPLE &m = *sample;
    // Shared memory is counted within the cached figure but cannot simply be dropped, so it is
    // taken off again: free 1000, buffers 100, cached 500, reclaimable 200 and shared 300 give
    // 1500. The check below keeps the unsigned subtraction from wrapping.
    unsigned long long available = m.mem_free + m.buffers + m.cached + m.sreclaimable;
    if (available >= m.shmem)
        available -= m.shmem;
    const bool swap = m.swap_total != 0;
    figures[MEM_TOTAL] = static_cast<unsigned>(m.mem_total);
    figures[MEM_AVAILABLE] = static_cast<unsigned>(available);
    // Capping the available figure at the total makes the used figure 0 at the least, where it
    // would otherwise wrap.
    figures[MEM_USED] = static_cast<unsigned>(m.mem_total - std::min(available, m.mem_total));
    figures[MEM_FREE] = static_cast<unsigned>(m.mem_free);
    figures[MEM_BUFFERS] = static_cast<unsigned>(m.buffers);
    figures[MEM_CACHED] = static_cast<unsigned>(m.cached);
    figures[MEM_SWAP_TOTAL] = swap ? static_cast<unsigned>(m.swap_total) : 0;
    figures[MEM_SWAP_USED] =
        swap ? static_cast<unsigned>(m.swap_total - std::min(m.swap_free, m.swap_total)) : 0;
    figures[MEM_SWAP_FREE] = static_cast<unsigned>(m.swap_free);
    return 0;
}

// Adds to the sums and the running count in cur_cpu[0], so these must start at zero and the call
// must not be repeated on the same sample. On success the rows in `out` belong to the caller, who
// releases them with free.
int Cal_Proc_Info(const CPU_STAT_SAMPLE *prev_cpu, CPU_STAT_SAMPLE *cur_cpu, const PROC_STAT_SAMPLE *prev,
                  int prev_count, const PROC_STAT_SAMPLE *cur, int cur_count, PROC_RESOURCE_INFO **out,
                  int *out_count) {
    if (!prev_cpu || !cur_cpu || !prev || !cur || !out || !out_count || prev_count <= 0 || cur_count <= 0)
        return -1;
    CPU_STAT_SAMPLE &all = *cur_cpu;
    const std::vector<Produced> produced =
        produced_ticks({prev, static_cast<size_t>(prev_count)}, {cur, static_cast<size_t>(cur_count)}, all);
    // Covers all CPUs together, so one process that fills one of four CPUs shows about 25. With
    // 150 idle ticks, 40 user and 10 system the total is 200, and a process that used 20 ticks
    // gets 100 * 20 / 200 = 10.
    double total = idle_ticks(prev_cpu[0], all) + all.proc_user_sum + all.proc_system_sum;
    if (total == 0)
        total = 1;
    Accounts accounts;
    // Loaded once for all the processes.
    const IniFile traffic{traffic_file};
    std::vector<PROC_RESOURCE_INFO> rows;
    rows.reserve(produced.size());
    for (const Produced &entry : produced) {
        // The comparison adds 1 for each process that was in state R in the second sample.
        all.running += entry.process->state == 'R';
        rows.push_back(describe(*entry.process, entry.ticks, accounts, traffic));
        rows.back().cpu /= total;
    }
    *out_count = hand_over(rows, out);
    return *out_count < 0 ? -1 : 0;
}

// Row 0 stands for the whole machine and the others for single CPUs. Both samples must hold
// `count` rows in the same order, and cur[0] must already carry the sums from Cal_Proc_Info.
int Cal_CPU_Info(const CPU_STAT_SAMPLE *prev, const CPU_STAT_SAMPLE *cur, int count,
                 CPU_RESOURCE_INFO **out) {
    if (!prev || !cur || !out || count < 1 || count > most_cpu_rows)
        return -1;
    const auto delta = [](unsigned long long before, unsigned long long now) {
        return static_cast<double>(now - before);
    };
    const double all_user = delta(prev[0].user, cur[0].user),
                 all_system = delta(prev[0].system, cur[0].system);
    std::vector<CPU_RESOURCE_INFO> rows(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const CPU_STAT_SAMPLE &a = prev[i], &b = cur[i];
        // Spreads the processes' user ticks over the rows by each row's share of the machine's
        // user time: if row 0 moved by 100, this row by 25 and the processes used 80, it gets 20.
        // No movement in row 0 gives 0 and avoids a division by zero.
        const double u = all_user != 0 ? delta(a.user, b.user) / all_user * cur[0].proc_user_sum : 0;
        const double s =
            all_system != 0 ? delta(a.system, b.system) / all_system * cur[0].proc_system_sum : 0;
        const double idle = delta(a.idle, b.idle), iowait = delta(a.iowait, b.iowait);
        double total = idle_ticks(a, b) + u + s;
        if (total == 0)
            total = 1;
        CPU_RESOURCE_INFO &row = rows[static_cast<size_t>(i)];
        row.user = 100 * u / total;
        row.system = 100 * s / total;
        row.nice = 100 * delta(a.nice, b.nice) / total;
        row.idle = 100 * idle / total;
        row.iowait = 100 * iowait / total;
        row.irq = 100 * delta(a.irq, b.irq) / total;
        row.softirq = 100 * delta(a.softirq, b.softirq) / total;
        row.steal = 100 * delta(a.steal, b.steal) / total;
        row.other = 100 *
                    (delta(a.nice, b.nice) + delta(a.irq, b.irq) + delta(a.softirq, b.softirq) +
                     delta(a.steal, b.steal)) /
                    total;
        row.busy = 100 * (total - idle - iowait) / total;
    }
    // Load and running count belong to the machine, so only row 0 carries them.
    std::copy(std::begin(cur[0].load_avg), std::end(cur[0].load_avg), rows[0].load_avg);
    rows[0].running = cur[0].running;
    return hand_over(rows, out) < 0 ? -1 : 0;
}
