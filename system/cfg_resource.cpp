#include <ostra/system/resource.h>

#include "support/account.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <cstdio>
#include <fmt/core.h>
#include <map>
#include <sys/sysinfo.h>
#include <unistd.h>
#include <unordered_map>

using namespace ostra;

static_assert(sizeof(CPU_STAT_SAMPLE) == 112);
static_assert(sizeof(PROC_STAT_SAMPLE) == 248);
static_assert(sizeof(MEM_STAT_SAMPLE) == 64);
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

constexpr size_t max_stat_size = 2047;
constexpr size_t max_environment_size = 8191;
constexpr std::string_view package_variable = "ZAVO_ZPKG=";
constexpr size_t kernel_name_length = 15;

// Samples.

unsigned long long number_word(const std::vector<std::string_view> &words, size_t index) {
    return index < words.size() ? static_cast<unsigned long long>(leading_integer(words[index])) : 0;
}

CPU_STAT_SAMPLE parse_cpu_line(std::string_view line) {
    const auto words = split_words(line);
    CPU_STAT_SAMPLE row{};
    unsigned long long *const counters[] = {&row.user,   &row.nice, &row.system,  &row.idle,
                                            &row.iowait, &row.irq,  &row.softirq, &row.steal};
    for (size_t field = 0; field < std::size(counters); ++field)
        *counters[field] = number_word(words, field + 1);
    return row;
}

void read_load_averages(CPU_STAT_SAMPLE &row) {
    const auto line = read_first_line("/proc/loadavg");
    const auto words = split_words(line ? std::string_view{*line} : "");
    for (size_t field = 0; field < std::size(row.load_avg) && field < words.size(); ++field)
        row.load_avg[field] = std::strtod(std::string{words[field]}.c_str(), nullptr);
}

std::optional<PROC_STAT_SAMPLE> parse_process_stat(std::string_view text) {
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    PROC_STAT_SAMPLE row{};
    row.pid = leading_int(text);
    copy_text(row.comm, text.substr(open + 1, close - open - 1));
    const auto fields = split_words(text.substr(close + 1));
    if (fields.empty())
        return std::nullopt;
    row.state = fields[0].front();
    const auto field = [&](size_t index) {
        return leading_integer(index < fields.size() ? fields[index] : "");
    };
    row.ppid = static_cast<int>(field(1));
    row.pgrp = static_cast<int>(field(2));
    row.session = static_cast<int>(field(3));
    row.tty_nr = static_cast<int>(field(4));
    row.tpgid = static_cast<int>(field(5));
    row.flags = static_cast<unsigned>(field(6));
    unsigned long *const counts[] = {&row.minflt,  &row.cminflt, &row.majflt,
                                     &row.cmajflt, &row.utime,   &row.stime};
    for (size_t index = 0; index < std::size(counts); ++index)
        *counts[index] = static_cast<unsigned long>(field(7 + index));
    long *const signed_fields[] = {&row.cutime, &row.cstime,      &row.priority,
                                   &row.nice,   &row.num_threads, &row.itrealvalue};
    for (size_t index = 0; index < std::size(signed_fields); ++index)
        *signed_fields[index] = static_cast<long>(field(13 + index));
    row.starttime = static_cast<unsigned long long>(field(19));
    row.vsize = static_cast<unsigned long>(field(20));
    row.rss = static_cast<long>(field(21));
    row.rsslim = static_cast<unsigned long>(field(22));
    return row;
}

std::string read_at_most(ZString path, size_t limit) {
    const Fd file = open_fd(path, O_RDONLY);
    if (!file)
        return {};
    std::string text(limit, '\0');
    const ssize_t got = read(file.get(), text.data(), limit);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

std::optional<PROC_STAT_SAMPLE> sample_process(std::string_view name) {
    const std::string folder = fmt::format("/proc/{}", name);
    const auto owner = file_info(folder);
    const std::string stat_path = folder + "/stat";
    if (!owner || !file_info(stat_path))
        return std::nullopt;
    auto row = parse_process_stat(read_at_most(stat_path, max_stat_size));
    if (row)
        row->uid = owner->st_uid;
    return row;
}

// Figures.

struct Traffic {
    unsigned long long sent = 0;
    unsigned long long received = 0;
};

/// The traffic file, loaded once: the sent and received bytes of each process, by pid.
std::unordered_map<int, Traffic> load_traffic() {
    std::unordered_map<int, Traffic> traffic;
    const auto text = read_file(traffic_file);
    Traffic *current = nullptr;
    for (const std::string_view raw : split_lines(text ? std::string_view{*text} : "")) {
        const std::string_view line = trim(raw);
        if (line.starts_with('[') && line.ends_with(']')) {
            const auto pid = parse_integer(line.substr(1, line.size() - 2));
            current = pid ? &traffic[static_cast<int>(*pid)] : nullptr;
        } else if (const auto pair = cut(line, "="); pair && current) {
            const std::string_view key = trim(pair->before), value = trim(pair->after);
            if (key == "proc_tx")
                current->sent = static_cast<unsigned long long>(leading_integer(value));
            else if (key == "proc_rx")
                current->received = static_cast<unsigned long long>(leading_integer(value));
        }
    }
    return traffic;
}

/// The user and group databases, each id asked once.
class Accounts {
public:
    const std::optional<std::string> &user(uid_t id) {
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
    constexpr int max_ancestors = 64;
    int pid = process.pid;
    for (int step = 0; step < max_ancestors; ++step) {
        const auto folder = file_info(fmt::format("/proc/{}", pid));
        if (!folder)
            return {};
        const auto &name = accounts.user(folder->st_uid);
        if (name && accounts.has_group(folder->st_gid))
            return *name;
        const auto parent =
            parse_process_stat(read_at_most(fmt::format("/proc/{}/stat", pid), max_stat_size));
        if (!parent || parent->ppid <= 0)
            return {};
        pid = parent->ppid;
    }
    return {};
}

std::optional<std::string> package_of(int pid) {
    std::string environment = read_at_most(fmt::format("/proc/{}/environ", pid), max_environment_size);
    for (char &c : environment)
        if (static_cast<unsigned char>(c) < 32)
            c = '\n';
    for (const std::string_view line : split_lines(environment))
        if (line.starts_with(package_variable) && line.size() - package_variable.size() < PROC_NAME_SIZE)
            return std::string{line.substr(package_variable.size())};
    return std::nullopt;
}

std::string label_of(const PROC_STAT_SAMPLE &process) {
    if (process.pgrp == 0)
        return "Kernel Processes";
    if (auto package = package_of(process.pid))
        return std::move(*package);
    std::string label = "sys_proc";
    const std::string_view command = field_text(process.comm);
    for (const UNCLASSED_PROC &known : g_unclassed_proc_tbl)
        if (command == field_text(known.name).substr(0, kernel_name_length))
            label = known.label;
    return label;
}

PROC_RESOURCE_INFO describe(const PROC_STAT_SAMPLE &process, double ticks, Accounts &accounts,
                            const std::unordered_map<int, Traffic> &traffic) {
    static const long page_size = sysconf(_SC_PAGESIZE);
    static const long ticks_per_second = sysconf(_SC_CLK_TCK);
    PROC_RESOURCE_INFO row{};
    row.pid = process.pid;
    row.state = process.state;
    row.cpu = 100.0 * ticks;
    const long long kib = static_cast<long long>(page_size) * process.rss / 1024;
    row.mem = static_cast<unsigned>(kib);
    copy_text(row.mem_text, kib > 10239 ? fmt::format("{}M", kib / 1024) : fmt::format("{}K", kib));
    row.cpu_time = static_cast<unsigned long long>(
        (static_cast<long long>(process.utime + process.stime) + process.cutime + process.cstime) /
        (ticks_per_second > 0 ? ticks_per_second : 100));
    if (const auto found = traffic.find(process.pid); found != traffic.end()) {
        row.tx_bytes = found->second.sent;
        row.rx_bytes = found->second.received;
    }
    copy_text(row.user, owner_of(process, accounts));
    copy_text(row.label, label_of(process));
    copy_text(row.comm, field_text(process.comm));
    return row;
}

constexpr bool same_process(const PROC_STAT_SAMPLE &a, const PROC_STAT_SAMPLE &b) {
    return a.pid == b.pid && std::string_view{a.comm} == std::string_view{b.comm};
}

double idle_ticks(const CPU_STAT_SAMPLE &before, const CPU_STAT_SAMPLE &now) {
    return static_cast<double>((now.idle - before.idle) + (now.iowait - before.iowait) +
                               (now.irq - before.irq) + (now.softirq - before.softirq) +
                               (now.steal - before.steal));
}

} // namespace

int Get_CPU_Data(CPU_STAT_SAMPLE **rows, int *count) {
    const auto text = rows && count ? read_file("/proc/stat") : Result<std::string>{Status::failure(EINVAL)};
    if (!text)
        return -1;
    std::vector<CPU_STAT_SAMPLE> sampled;
    std::string_view rest = *text;
    for (std::string_view line = take_line(rest); line.starts_with('c'); line = take_line(rest))
        sampled.push_back(parse_cpu_line(line));
    if (!sampled.empty())
        read_load_averages(sampled.front());
    *count = hand_over(sampled, rows);
    return *count < 0 ? -1 : 0;
}

int Get_Mem_Data(MEM_STAT_SAMPLE *sample) {
    const auto text = sample ? read_file("/proc/meminfo") : Result<std::string>{Status::failure(EINVAL)};
    if (!text)
        return -1;
    *sample = {};
    const std::pair<std::string_view, unsigned long long *> keys[] = {
        {"MemTotal", &sample->mem_total},        {"MemFree", &sample->mem_free},
        {"Buffers", &sample->buffers},           {"Cached", &sample->cached},
        {"SwapTotal", &sample->swap_total},      {"SwapFree", &sample->swap_free},
        {"SReclaimable", &sample->sreclaimable}, {"Shmem", &sample->shmem}};
    for (const std::string_view line : split_lines(*text))
        if (const auto pair = cut(line, ":"))
            for (const auto &[key, field] : keys)
                if (pair->before == key)
                    *field = static_cast<unsigned long long>(leading_integer(trim(pair->after)));
    return 0;
}

int Get_Proc_Data(PROC_STAT_SAMPLE **rows, int *count) {
    const auto names =
        rows && count ? list_folder("/proc") : Result<std::vector<std::string>>{Status::failure(EINVAL)};
    if (!names)
        return -1;
    std::vector<PROC_STAT_SAMPLE> sampled;
    for (const std::string &name : *names)
        if (is_digit(name.front()))
            if (const auto row = sample_process(name))
                sampled.push_back(*row);
    std::sort(sampled.begin(), sampled.end(), [](const auto &a, const auto &b) { return a.pid < b.pid; });
    *count = hand_over(sampled, rows);
    return *count < 0 ? -1 : 0;
}

int Cal_Mem_Info(const MEM_STAT_SAMPLE *sample, unsigned int figures[9]) {
    if (!sample || !figures || sample->mem_total == 0)
        return -1;
    const MEM_STAT_SAMPLE &m = *sample;
    unsigned long long available = m.mem_free + m.buffers + m.cached + m.sreclaimable;
    if (available >= m.shmem)
        available -= m.shmem;
    const bool swap = m.swap_total != 0;
    figures[MEM_TOTAL] = static_cast<unsigned>(m.mem_total);
    figures[MEM_AVAILABLE] = static_cast<unsigned>(available);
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

int Cal_Proc_Info(const CPU_STAT_SAMPLE *prev_cpu, CPU_STAT_SAMPLE *cur_cpu, const PROC_STAT_SAMPLE *prev,
                  int prev_count, const PROC_STAT_SAMPLE *cur, int cur_count, PROC_RESOURCE_INFO **out,
                  int *out_count) {
    if (!prev_cpu || !cur_cpu || !prev || !cur || !out || !out_count || prev_count <= 0 || cur_count <= 0)
        return -1;
    struct Produced {
        const PROC_STAT_SAMPLE *process;
        double ticks;
    };
    std::vector<Produced> produced;
    CPU_STAT_SAMPLE &all = *cur_cpu;
    int earlier = 0, now = 0;
    while (now < cur_count) {
        const PROC_STAT_SAMPLE &current = cur[now];
        if (earlier < prev_count && prev[earlier].pid < current.pid) {
            ++earlier;
            continue;
        }
        const bool continuing = earlier < prev_count && prev[earlier].pid == current.pid;
        if (continuing && !same_process(prev[earlier], current)) {
            ++earlier, ++now;
            continue;
        }
        const PROC_STAT_SAMPLE *before = continuing ? &prev[earlier] : nullptr;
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

    double total = idle_ticks(prev_cpu[0], all) + all.proc_user_sum + all.proc_system_sum;
    if (total == 0)
        total = 1;
    Accounts accounts;
    const auto traffic = load_traffic();
    std::vector<PROC_RESOURCE_INFO> rows;
    rows.reserve(produced.size());
    for (const Produced &entry : produced) {
        all.running += entry.process->state == 'R';
        rows.push_back(describe(*entry.process, entry.ticks, accounts, traffic));
        rows.back().cpu /= total;
    }
    *out_count = hand_over(rows, out);
    return *out_count < 0 ? -1 : 0;
}

int Cal_CPU_Info(const CPU_STAT_SAMPLE *prev, const CPU_STAT_SAMPLE *cur, int count,
                 CPU_RESOURCE_INFO **out) {
    if (!prev || !cur || !out || count < 1)
        return -1;
    const auto delta = [](unsigned long long before, unsigned long long now) {
        return static_cast<double>(now - before);
    };
    const double all_user = delta(prev[0].user, cur[0].user),
                 all_system = delta(prev[0].system, cur[0].system);
    std::vector<CPU_RESOURCE_INFO> rows(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const CPU_STAT_SAMPLE &a = prev[i], &b = cur[i];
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
    std::copy(std::begin(cur[0].load_avg), std::end(cur[0].load_avg), rows[0].load_avg);
    rows[0].running = cur[0].running;
    return hand_over(rows, out) < 0 ? -1 : 0;
}

double Get_CPU_Usage() {
    const Outcome top = Command{"/usr/bin/top", "-c"}.capture_first_line();
    if (!top.started())
        return 0;
    return std::strtod(top.first_line().substr(0, 31).c_str(), nullptr);
}

float Get_Mem_Info(const char *key) {
    const auto text = read_file("/proc/meminfo");
    if (!text) {
        std::fputs("Can't open /proc/meminfo\n", stderr);
        return 0;
    }
    for (const std::string_view line : split_lines(*text))
        if (key && contains(line, key)) {
            // The figure follows the name, which may hold digits itself ("DirectMap4k").
            const auto pair = cut(line, ":");
            return static_cast<float>(leading_integer(trim_left(pair ? pair->after : line))) / 1024;
        }
    return 0;
}

unsigned long Get_System_Uptime() {
    struct sysinfo figures {};
    return sysinfo(&figures) == 0 ? static_cast<unsigned long>(figures.uptime) : 0;
}
