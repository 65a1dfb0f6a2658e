/*
 * Reads the kernel's text files under /proc into fixed records: counters for each CPU, memory
 * figures and one record for each process. Nothing is calculated from the counters here; they grow
 * from boot, so a caller samples twice with a pause between and compares. Get_CPU_Data and
 * Get_Proc_Data hand over arrays that the caller must free, while Get_Mem_Data fills a record of
 * the caller's. The parser for a process's stat line and the bounded read also serve the search
 * for a process's owner.
 */
#include <ostra/system/resource.h>

#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"
#include "system/process_stat.h"

#include <algorithm>
#include <cstdio>
#include <fmt/core.h>
#include <sys/sysinfo.h>
#include <unistd.h>

using namespace ostra;

static_assert(sizeof(CPU_STAT_SAMPLE) == 112);
static_assert(sizeof(PROC_STAT_SAMPLE) == 248);
static_assert(sizeof(MEM_STAT_SAMPLE) == 64);

namespace {

// A missing column counts as 0, so a line with fewer counters still gives a full record.
unsigned long long number_word(const std::vector<std::string_view> &words, size_t index) {
    return index < words.size() ? static_cast<unsigned long long>(leading_integer(words[index])) : 0;
}

CPU_STAT_SAMPLE parse_cpu_line(std::string_view line) {
    const auto words = split_words(line);
    // Zeroing also sets the running count and the process sums, to which Cal_Proc_Info later adds.
    CPU_STAT_SAMPLE row{};
    unsigned long long *const counters[] = {&row.user,   &row.nice, &row.system,  &row.idle,
                                            &row.iowait, &row.irq,  &row.softirq, &row.steal};
    // The pointers stand in the order of the columns, and the + 1 skips the row's name: "cpu0 10 2
    // 5" sets user 10, nice 2 and system 5 and leaves the rest 0.
    for (size_t field = 0; field < std::size(counters); ++field)
        *counters[field] = number_word(words, field + 1);
    return row;
}

void read_load_averages(CPU_STAT_SAMPLE &row) {
    const auto line = read_first_line("/proc/loadavg");
    const auto words = split_words(line ? std::string_view{*line} : "");
    // The words are views into the line without a terminator, which strtod needs, hence the copy.
    // An unreadable file leaves the averages at zero.
    for (size_t field = 0; field < std::size(row.load_avg) && field < words.size(); ++field)
        row.load_avg[field] = std::strtod(std::string{words[field]}.c_str(), nullptr);
}

// A process may end between the listing of /proc and these reads; it then gives no record and the
// caller skips it. The uid comes from the folder's owner because the stat line does not hold it.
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

} // namespace

std::optional<PROC_STAT_SAMPLE> ostra::parse_process_stat(std::string_view text) {
    // The name may itself hold blanks and parentheses, so it runs from the first opening to the
    // last closing one: "42 (a) b) S 1 42" gives the name "a) b", state S, parent 1 and group 42.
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
    // Index 0 is the state, the third field of the stat line, so an index here is the documented
    // field number less 3: utime, field 14, is index 11.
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

// Makes a single read, so a longer file is cut at the limit. A file that cannot be opened or read
// gives an empty text, the same as an empty file.
std::string ostra::read_at_most(ZString path, size_t limit) {
    const Fd file = open_fd(path, O_RDONLY);
    if (!file)
        return {};
    std::string text(limit, '\0');
    const ssize_t got = read(file.get(), text.data(), limit);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

// Null pointers take the same way out as an unreadable file: -1, with nothing sampled.
int Get_CPU_Data(CPU_STAT_SAMPLE **rows, int *count) {
    const auto text = rows && count ? read_file("/proc/stat") : Result<std::string>{Status::failure(EINVAL)};
    if (!text)
        return -1;
    std::vector<CPU_STAT_SAMPLE> sampled;
    std::string_view rest = *text;
    // The CPU rows stand first in the file, the one for the whole machine before the single ones.
    // The loop must end at the first other line, "intr", because "ctxt" further down also begins
    // with a c.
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
    // Names are compared whole, so "SwapCached" does not overwrite "Cached". The values are in kB,
    // and a name absent from the file leaves its field at 0.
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
    // Needed by produced_ticks, which pairs two samples in one walk by rising pid; the folder
    // listing promises no such order.
    std::sort(sampled.begin(), sampled.end(), [](const auto &a, const auto &b) { return a.pid < b.pid; });
    *count = hand_over(sampled, rows);
    return *count < 0 ? -1 : 0;
}

double Get_CPU_Usage() {
    const Outcome top = Command{"/usr/bin/top", "-c"}.capture_first_line();
    if (!top.started())
        return 0;
    return std::strtod(top.first_line().substr(0, 31).c_str(), nullptr);
}

// The first line that contains the key anywhere is used, so a partial name may pick another line
// than the one meant. The result is kB divided by 1024: 2048 gives 2. A null or absent key gives
// 0, like a true zero.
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

// In seconds since boot; 0 when the call fails.
unsigned long Get_System_Uptime() {
    struct sysinfo figures {};
    return sysinfo(&figures) == 0 ? static_cast<unsigned long>(figures.uptime) : 0;
}
