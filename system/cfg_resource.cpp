#include <ostra/system/resource.h>

#include "core/file_edit.h"
#include "support/account.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"

#include <cstdio>
#include <ctime>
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

constexpr char snapshot_folder[] = "/tmp/.zsys.info";
constexpr char snapshot[] = "/tmp/.zsys.info/resource";
constexpr char work_file[] = "/tmp/.zsys.info/resource.tmp";
constexpr char traffic_file[] = "/tmp/znethogs.conf";

constexpr time_t fresh_seconds = 3;
constexpr time_t abandoned_seconds = 59;
constexpr size_t max_stat_size = 2047;
constexpr size_t max_environment_size = 8191;
constexpr std::string_view package_variable = "ZAVO_ZPKG=";
constexpr size_t kernel_name_length = 15;

template <typename T>
std::vector<T> as_vector(const T *rows, int count) {
    return rows && count > 0 ? std::vector<T>(rows, rows + count) : std::vector<T>{};
}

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

// The snapshot's lines.

/// What the reader takes for one field: no double quote and no control character.
std::string quotable(std::string_view text) {
    std::string safe{text};
    for (char &c : safe)
        if (c == '"' || static_cast<unsigned char>(c) < 32 || c == 127)
            c = '?';
    return safe;
}

std::string render_cpu(const std::vector<CPU_RESOURCE_INFO> &rows) {
    std::string text;
    for (const CPU_RESOURCE_INFO &row : rows)
        text += fmt::format("CPU_INFO {:f} {:f} {:f} {:f} {:f}\n", row.busy, row.other, row.user, row.system,
                            row.iowait);
    const CPU_RESOURCE_INFO &all = rows.front();
    return text + fmt::format("CPU_LOAD_AVG {:f} {:f} {:f} {}\n", all.load_avg[0], all.load_avg[1],
                              all.load_avg[2], all.running);
}

std::string render_memory(const unsigned *figures) {
    return fmt::format("MEM_INFO {} {} {} {} {} {} {} {} {}\n", figures[MEM_TOTAL], figures[MEM_USED],
                       figures[MEM_FREE], figures[MEM_AVAILABLE], figures[MEM_BUFFERS], figures[MEM_CACHED],
                       figures[MEM_SWAP_TOTAL], figures[MEM_SWAP_USED], figures[MEM_SWAP_FREE]);
}

std::string render_processes(const std::vector<PROC_RESOURCE_INFO> &rows) {
    std::string text;
    for (const PROC_RESOURCE_INFO &row : rows)
        text += fmt::format("PROC_INFO {} {} {} {:f} {} {} {} {} {} \"{}\" \"{}\"\n", row.pid,
                            quotable(field_text(row.user)), row.state ? row.state : '?', row.cpu,
                            static_cast<int>(row.mem), quotable(field_text(row.mem_text)), row.cpu_time,
                            row.tx_bytes, row.rx_bytes, quotable(field_text(row.label)),
                            quotable(field_text(row.comm)));
    return text;
}

int write_text(int fd, const std::string &text) { return fd >= 0 && write_all(fd, text) ? 0 : -1; }

std::vector<std::string_view> words_of(std::string_view line) { return split_words(line, blanks); }

double decimal(std::string_view word) { return std::strtod(std::string{word}.c_str(), nullptr); }

std::optional<CPU_RESOURCE_INFO> parse_cpu_info(std::string_view line) {
    const auto words = words_of(line);
    if (words.size() < 6)
        return std::nullopt;
    CPU_RESOURCE_INFO row{};
    row.busy = decimal(words[1]);
    row.other = decimal(words[2]);
    row.user = decimal(words[3]);
    row.system = decimal(words[4]);
    row.iowait = decimal(words[5]);
    return row;
}

bool parse_load(std::string_view line, CPU_RESOURCE_INFO &all) {
    const auto words = words_of(line);
    if (words.size() < 5)
        return false;
    for (size_t index = 0; index < 3; ++index)
        all.load_avg[index] = decimal(words[index + 1]);
    all.running = leading_int(words[4]);
    return true;
}

void parse_memory(std::string_view line, unsigned *figures) {
    const auto words = words_of(line);
    constexpr int line_order[] = {MEM_TOTAL,  MEM_USED,       MEM_FREE,      MEM_AVAILABLE, MEM_BUFFERS,
                                  MEM_CACHED, MEM_SWAP_TOTAL, MEM_SWAP_USED, MEM_SWAP_FREE};
    for (size_t index = 0; index < std::size(line_order) && index + 1 < words.size(); ++index)
        figures[line_order[index]] = static_cast<unsigned>(leading_integer(words[index + 1]));
}

/// A process line: the owner is what stands between the pid and the seven fields before the first quote,
/// and may be empty or hold blanks.
std::optional<PROC_RESOURCE_INFO> parse_process_info(std::string_view line) {
    constexpr size_t trailing_fields = 7;
    const size_t quote = line.find('"');
    if (quote == std::string_view::npos)
        return std::nullopt;
    std::string_view numbers = trim_right(line.substr(0, quote), blanks);
    std::vector<std::string_view> tail;
    while (tail.size() < trailing_fields) {
        const size_t blank = numbers.rfind(' ');
        if (blank == std::string_view::npos)
            return std::nullopt;
        tail.insert(tail.begin(), numbers.substr(blank + 1));
        numbers = numbers.substr(0, blank);
    }
    const auto pid_and_owner = cut(numbers, " ");
    const auto texts = split(line.substr(quote), '"');
    if (!pid_and_owner || texts.size() < 5 || tail[0].size() != 1)
        return std::nullopt;
    PROC_RESOURCE_INFO row{};
    const auto pid_owner = cut(pid_and_owner->after, " ");
    row.pid = leading_int(pid_owner ? pid_owner->before : pid_and_owner->after);
    copy_text(row.user, pid_owner ? pid_owner->after : "");
    row.state = tail[0].front();
    row.cpu = decimal(tail[1]);
    row.mem = static_cast<unsigned>(leading_integer(tail[2]));
    copy_text(row.mem_text, tail[3]);
    row.cpu_time = static_cast<unsigned long long>(leading_integer(tail[4]));
    row.tx_bytes = static_cast<unsigned long long>(leading_integer(tail[5]));
    row.rx_bytes = static_cast<unsigned long long>(leading_integer(tail[6]));
    copy_text(row.label, texts[1]);
    copy_text(row.comm, texts[3]);
    return row;
}

// The snapshot.

/// The snapshot's folder, in place of anything else of that name.
bool make_snapshot_folder() {
    const auto info = link_info(snapshot_folder);
    if (info && S_ISDIR(info->st_mode))
        return true;
    if (info)
        remove_file(snapshot_folder);
    return mkdir(snapshot_folder, 0755) == 0 || errno == EEXIST;
}

std::optional<time_t> age_of(ZString path) {
    const auto info = link_info(path);
    if (!info)
        return std::nullopt;
    return time(nullptr) - info->st_mtime;
}

struct Samples {
    MEM_STAT_SAMPLE memory{};
    std::vector<CPU_STAT_SAMPLE> cpu;
    std::vector<PROC_STAT_SAMPLE> processes;
};

template <typename T>
bool take(int (*sampler)(T **, int *), std::vector<T> &rows) {
    T *array = nullptr;
    int count = 0;
    const int result = sampler(&array, &count);
    const Malloced<T> owner{array};
    rows = as_vector(array, count);
    return result == 0;
}

int sample_and_write(int fd, double interval) {
    Samples before, after;
    if (Get_Mem_Data(&before.memory) != 0 || !take(Get_CPU_Data, before.cpu) ||
        !take(Get_Proc_Data, before.processes))
        return -1;
    usleep(static_cast<useconds_t>(interval * 1e6));
    if (!take(Get_CPU_Data, after.cpu) || !take(Get_Proc_Data, after.processes) ||
        after.cpu.size() != before.cpu.size())
        return -2;

    unsigned figures[MEM_FIGURES];
    PROC_RESOURCE_INFO *processes = nullptr;
    CPU_RESOURCE_INFO *cpu = nullptr;
    int process_count = 0;
    const int count = static_cast<int>(after.cpu.size());
    const bool figured =
        Cal_Mem_Info(&before.memory, figures) == 0 &&
        Cal_Proc_Info(before.cpu.data(), after.cpu.data(), before.processes.data(),
                      static_cast<int>(before.processes.size()), after.processes.data(),
                      static_cast<int>(after.processes.size()), &processes, &process_count) == 0 &&
        Cal_CPU_Info(before.cpu.data(), after.cpu.data(), count, &cpu) == 0;
    const Malloced<PROC_RESOURCE_INFO> own_processes{processes};
    const Malloced<CPU_RESOURCE_INFO> own_cpu{cpu};
    if (!figured)
        return -3;
    if (Write_CPU_Info(fd, cpu, count) != 0 || Write_Mem_Info(fd, figures) != 0 ||
        Write_Proc_Info(fd, processes, process_count) != 0)
        return -4;
    return 0;
}

void read_cpu_tables(SYS_RESOURCE_INFO &info) {
    info.physical_id[0] = info.core_id[0] = -1;
    const auto text = read_file("/proc/cpuinfo");
    int row = 0, largest = -1, sockets = 0;
    for (const std::string_view line : split_lines(text ? std::string_view{*text} : "")) {
        const auto pair = cut(line, ":");
        if (!pair)
            continue;
        const std::string_view key = trim(pair->before);
        const int value = leading_int(trim(pair->after));
        const bool in_table = row >= 1 && row < SYS_RESOURCE_MAX_CPU_ROWS;
        if (key == "processor")
            row = value + 1;
        else if (key == "physical id" && in_table) {
            info.physical_id[row] = value;
            if (value > largest) {
                largest = value;
                ++sockets;
            }
        } else if (key == "core id" && in_table)
            info.core_id[row] = value;
    }
    info.socket_count = sockets > 0 ? sockets : 1;
}

struct Parsed {
    std::vector<CPU_RESOURCE_INFO> cpu;
    std::vector<PROC_RESOURCE_INFO> processes;
};

void parse_snapshot(std::string_view text, unsigned wanted, SYS_RESOURCE_INFO &info, Parsed &parsed) {
    for (const std::string_view line : split_lines(text)) {
        const std::string_view keyword = line.substr(0, line.find(' '));
        if ((wanted & SYS_RESOURCE_CPU) && keyword == "CPU_INFO") {
            const auto row = parse_cpu_info(line);
            if (row && parsed.cpu.size() < SYS_RESOURCE_MAX_CPU_ROWS) {
                info.busy[parsed.cpu.size()] = row->busy;
                parsed.cpu.push_back(*row);
            }
        } else if ((wanted & SYS_RESOURCE_CPU) && keyword == "CPU_LOAD_AVG" && !parsed.cpu.empty()) {
            parse_load(line, parsed.cpu.front());
        } else if ((wanted & SYS_RESOURCE_MEM) && keyword == "MEM_INFO") {
            parse_memory(line, info.mem);
        } else if ((wanted & SYS_RESOURCE_PROC) && keyword == "PROC_INFO") {
            if (const auto row = parse_process_info(line))
                parsed.processes.push_back(*row);
        }
    }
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

int Write_CPU_Info(int fd, const CPU_RESOURCE_INFO *rows, int count) {
    return rows && count > 0 ? write_text(fd, render_cpu(as_vector(rows, count))) : -1;
}

int Write_Mem_Info(int fd, const unsigned int figures[9]) {
    return figures ? write_text(fd, render_memory(figures)) : -1;
}

int Write_Proc_Info(int fd, const PROC_RESOURCE_INFO *rows, int count) {
    return rows && count > 0 ? write_text(fd, render_processes(as_vector(rows, count))) : -1;
}

int Generate_System_Resource_File() {
    if (!make_snapshot_folder())
        return -4;
    const auto snapshot_age = age_of(snapshot);
    if (snapshot_age && *snapshot_age >= 0 && *snapshot_age < fresh_seconds)
        return 0;
    const double interval = snapshot_age ? 2.0 : 0.1;

    if (const auto work_age = age_of(work_file); work_age && *work_age > abandoned_seconds)
        remove_file(work_file);
    const Fd work = open_fd(work_file, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (!work)
        return 0;
    if (const int failed = sample_and_write(work.get(), interval); failed != 0)
        return failed;

    const FileLock lock{snapshot, FileLock::write};
    if (!lock)
        return -5;
    return rename(work_file, snapshot) == 0 ? 0 : -6;
}

int Get_System_Resource(SYS_RESOURCE_INFO *info, unsigned wanted) {
    if (!info || Generate_System_Resource_File() < 0)
        return -1;
    std::optional<std::string> text;
    {
        const FileLock lock{snapshot, FileLock::read};
        if (!lock)
            return -1;
        text = read_file(snapshot);
    }
    if (!text)
        return -1;
    *info = {};
    read_cpu_tables(*info);
    Parsed parsed;
    parse_snapshot(*text, wanted, *info, parsed);
    if (((wanted & SYS_RESOURCE_CPU) && parsed.cpu.empty()) ||
        ((wanted & SYS_RESOURCE_PROC) && parsed.processes.empty()))
        return -1;
    const int cpu_rows = hand_over(parsed.cpu, &info->cpu);
    const int process_rows = hand_over(parsed.processes, &info->proc);
    if (cpu_rows < 0 || process_rows < 0) {
        Free_System_Resource(info);
        return -1;
    }
    info->cpu_count = cpu_rows;
    info->proc_count = static_cast<unsigned>(process_rows);
    return 0;
}

void Free_System_Resource(SYS_RESOURCE_INFO *info) {
    if (!info)
        return;
    std::free(info->cpu);
    std::free(info->proc);
    info->cpu = nullptr;
    info->proc = nullptr;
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
