/*
 * Keeps the figures of the whole system in a small text file that several processes can share, and
 * rebuilds it when it is too old. Get_System_Resource first asks Generate_System_Resource_File for
 * a fresh snapshot, which samples twice around a pause, calculates, writes a work file through the
 * Write functions and renames it into place. It then reads the snapshot under a lock and parses
 * the lines by their first word. The render and parse functions must agree on the order of the
 * fields. The arrays in the result stay allocated until Free_System_Resource.
 */
#include <ostra/system/resource.h>

#include "core/file_edit.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"
#include "system/process_stat.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fmt/core.h>
#include <span>
#include <unistd.h>

using namespace ostra;

namespace {

constexpr char snapshot_folder[] = "/tmp/.zsys.info";
constexpr char snapshot[] = "/tmp/.zsys.info/resource";
// Lies in the same folder as the snapshot, so the final rename stays within one file system and
// replaces the snapshot in one step. Its existence also tells other writers that a run is under
// way.
constexpr char work_file[] = "/tmp/.zsys.info/resource.tmp";

constexpr time_t fresh_seconds = 3;
// Must stay well above the longest pause plus the time to sample and write, or a run still at work
// would lose its file to another writer.
constexpr time_t abandoned_seconds = 59;

/// A caller's rows; empty when there are none or more than `most` of them.
template <typename T>
std::span<const T> rows_of(const T *rows, int count, int most) {
    return rows && count > 0 && count <= most ? std::span<const T>{rows, static_cast<size_t>(count)}
                                              : std::span<const T>{};
}

// The snapshot's lines.

/// What the reader takes for one field: no double quote and no control character.
std::string quotable(std::string_view text) {
    std::string safe{text};
    // A quote would end the label or command early, and a newline would end the line. Each such
    // byte is replaced by one other, so the length stays the same; bytes above 127 pass unchanged.
    for (char &c : safe)
        if (c == '"' || static_cast<unsigned char>(c) < 32 || c == 127)
            c = '?';
    return safe;
}

// Needs at least one row, which Write_CPU_Info ensures, because the load line is taken from the
// first. Of the percentages only these five are written, so the others are zero after reading
// back.
std::string render_cpu(std::span<const CPU_RESOURCE_INFO> rows) {
    std::string text;
    for (const CPU_RESOURCE_INFO &row : rows)
        text += fmt::format("CPU_INFO {:f} {:f} {:f} {:f} {:f}\n", row.busy, row.other, row.user, row.system,
                            row.iowait);
    const CPU_RESOURCE_INFO &all = rows.front();
    return text + fmt::format("CPU_LOAD_AVG {:f} {:f} {:f} {}\n", all.load_avg[0], all.load_avg[1],
                              all.load_avg[2], all.running);
}

std::string render_memory(const unsigned *figures) {
    // This order differs from a plain walk through the array and is repeated in line_order of
    // parse_memory; change both together.
    return fmt::format("MEM_INFO {} {} {} {} {} {} {} {} {}\n", figures[MEM_TOTAL], figures[MEM_USED],
                       figures[MEM_FREE], figures[MEM_AVAILABLE], figures[MEM_BUFFERS], figures[MEM_CACHED],
                       figures[MEM_SWAP_TOTAL], figures[MEM_SWAP_USED], figures[MEM_SWAP_FREE]);
}

/// True when each text of the row ends within its field.
bool has_ended_texts(const PROC_RESOURCE_INFO &row) {
    return record_text(row.user) && record_text(row.mem_text) && record_text(row.label) &&
           record_text(row.comm);
}

std::string render_processes(std::span<const PROC_RESOURCE_INFO> rows) {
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
    // The keyword and five figures; a shorter line gives no row rather than one that is half
    // filled.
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
    // Checked before anything is stored, so a short line leaves `all` unchanged.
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
    // A short line fills only the figures that it has; the others keep the zeros that
    // Get_System_Resource set.
    for (size_t index = 0; index < std::size(line_order) && index + 1 < words.size(); ++index)
        figures[line_order[index]] = static_cast<unsigned>(leading_integer(words[index + 1]));
}

/// A process line: the owner is what stands between the pid and the seven fields before the first quote,
/// and may be empty or hold blanks.
std::optional<PROC_RESOURCE_INFO> parse_process_info(std::string_view line) {
    // State, CPU share, memory, memory as text, CPU time, sent and received bytes. None of them
    // holds a blank, so they can be cut off from the right, which leaves the owner whole whatever
    // blanks it has.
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
        // Cut from the right but put in at the front, so the fields end up in the order written:
        // tail[0] is the state and tail[6] the received bytes.
        tail.insert(tail.begin(), numbers.substr(blank + 1));
        numbers = numbers.substr(0, blank);
    }
    // What remains is the keyword, the pid and the owner, such as "PROC_INFO 42 bob". With an
    // empty owner it is "PROC_INFO 42 " with its last blank, and the second cut gives 42 and an
    // empty name.
    const auto pid_and_owner = cut(numbers, " ");
    // Splitting at the quotes gives five parts: an empty one, the label, the blank between, the
    // command and an empty one. The texts are therefore parts 1 and 3.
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
    if (info) // what is in the way and cannot go fails the mkdir below
        (void)remove_file(snapshot_folder);
    return mkdir(snapshot_folder, 0755) == 0 || errno == EEXIST;
}

// Negative when the file's time lies in the future, and empty when there is no such file; callers
// have to tell these apart.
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

// Copies the sampler's array into a vector and frees the array on every way out, including a
// failed sampler or a copy that throws.
template <typename T>
bool take(int (*sampler)(T **, int *), std::vector<T> &rows) {
    T *array = nullptr;
    int count = 0;
    const int result = sampler(&array, &count);
    const Malloced<T> owner{array};
    if (array && count > 0)
        rows.assign(array, array + count);
    return result == 0;
}

// The result tells the stage that failed: -1 the first sample, -2 the second, -3 the calculation
// and -4 the writing. Generate_System_Resource_File passes it on as it is.
int sample_and_write(int fd, double interval) {
    Samples before, after;
    // Memory is sampled just once, as its figures are levels and not growing counters.
    if (Get_Mem_Data(&before.memory) != 0 || !take(Get_CPU_Data, before.cpu) ||
        !take(Get_Proc_Data, before.processes))
        return -1;
    usleep(static_cast<useconds_t>(interval * 1e6));
    // Cal_CPU_Info takes one count for both samples, so a CPU that was switched on or off during
    // the pause must end the run.
    if (!take(Get_CPU_Data, after.cpu) || !take(Get_Proc_Data, after.processes) ||
        after.cpu.size() != before.cpu.size())
        return -2;

    unsigned figures[MEM_FIGURES];
    PROC_RESOURCE_INFO *processes = nullptr;
    CPU_RESOURCE_INFO *cpu = nullptr;
    int process_count = 0;
    const int count = static_cast<int>(after.cpu.size());
    // The order matters: Cal_Proc_Info puts the process sums into after.cpu, and Cal_CPU_Info
    // reads them from there.
    const bool figured =
        Cal_Mem_Info(&before.memory, figures) == 0 &&
        Cal_Proc_Info(before.cpu.data(), after.cpu.data(), before.processes.data(),
                      static_cast<int>(before.processes.size()), after.processes.data(),
                      static_cast<int>(after.processes.size()), &processes, &process_count) == 0 &&
        Cal_CPU_Info(before.cpu.data(), after.cpu.data(), count, &cpu) == 0;
    // Taken over before the check, so that rows already built are released when a later
    // calculation fails.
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
    // Row 0 stands for the whole machine and has no socket or core. Processor n goes to row n + 1,
    // matching the CPU rows of the snapshot: processor 0 fills row 1.
    info.physical_id[0] = info.core_id[0] = -1;
    const auto text = read_file("/proc/cpuinfo");
    int row = 0, largest = -1, sockets = 0;
    for (const std::string_view line : split_lines(text ? std::string_view{*text} : "")) {
        const auto pair = cut(line, ":");
        if (!pair)
            continue;
        const std::string_view key = trim(pair->before);
        const int value = leading_int(trim(pair->after));
        // Turns away ids that come before the first "processor" line and those of processors
        // beyond the end of the tables.
        const bool in_table = row >= 1 && row < SYS_RESOURCE_MAX_CPU_ROWS;
        if (key == "processor")
            row = value + 1;
        else if (key == "physical id" && in_table) {
            info.physical_id[row] = value;
            // A socket is counted when its id is above all earlier ones, so ids 0, 0, 1, 1 give 2.
            // This relies on new ids appearing in rising order.
            if (value > largest) {
                largest = value;
                ++sockets;
            }
        } else if (key == "core id" && in_table)
            info.core_id[row] = value;
    }
    // Systems that list no physical id still report one socket.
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
            // The limit protects info.busy, which has a fixed size and is filled in step with
            // parsed.cpu; rows beyond it are dropped.
            if (row && parsed.cpu.size() < SYS_RESOURCE_MAX_CPU_ROWS) {
                info.busy[parsed.cpu.size()] = row->busy;
                parsed.cpu.push_back(*row);
            }
        } else if ((wanted & SYS_RESOURCE_CPU) && keyword == "CPU_LOAD_AVG" && !parsed.cpu.empty()) {
            // Relies on render_cpu writing the load line after the CPU rows, as the averages go
            // into the first of them.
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

// Refuses null, an empty list and more than most_cpu_rows rows with -1, before anything is
// written.
int Write_CPU_Info(int fd, const CPU_RESOURCE_INFO *rows, int count) {
    const auto given = rows_of(rows, count, most_cpu_rows);
    return given.empty() ? -1 : write_text(fd, render_cpu(given));
}

int Write_Mem_Info(int fd, const unsigned int figures[9]) {
    return figures ? write_text(fd, render_memory(figures)) : -1;
}

int Write_Proc_Info(int fd, const PROC_RESOURCE_INFO *rows, int count) {
    const auto given = rows_of(rows, count, most_processes);
    // A text that fills its field has no known end: such a row is refused with all the others.
    if (given.empty() || !std::ranges::all_of(given, has_ended_texts))
        return -1;
    return write_text(fd, render_processes(given));
}

// Zero does not promise a new snapshot: it is also returned when the old one is still fresh or
// when the work file cannot be created, as while another process is writing. Readers then get the
// snapshot that is there.
int Generate_System_Resource_File() {
    if (!make_snapshot_folder())
        return -4;
    const auto snapshot_age = age_of(snapshot);
    // An age of 2 seconds is still fresh and 3 is not. A snapshot dated in the future has a
    // negative age and is rebuilt.
    if (snapshot_age && *snapshot_age >= 0 && *snapshot_age < fresh_seconds)
        return 0;
    // Without a snapshot the caller waits a tenth of a second for a rough first measurement; later
    // runs measure over two seconds.
    const double interval = snapshot_age ? 2.0 : 0.1;

    // An abandoned work file that cannot go keeps the exclusive open below from succeeding.
    if (const auto work_age = age_of(work_file); work_age && *work_age > abandoned_seconds)
        (void)remove_file(work_file);
    // The exclusive open lets just one of several processes create the file; the others leave with
    // 0 at the check below.
    const Fd work = open_fd(work_file, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (!work)
        return 0;
    // A failed run leaves its work file, which keeps other writers away until it counts as abandoned.
    if (const int failed = sample_and_write(work.get(), interval); failed != 0)
        return failed;

    // Asked for only after the pause and the writing, so readers are held up for no longer than
    // the rename.
    const FileLock lock{snapshot, FileLock::write};
    if (!lock)
        return -5;
    return rename(work_file, snapshot) == 0 ? 0 : -6;
}

// Overwrites `info` without freeing what it held, so release an earlier result first. Failures up
// to the reading of the snapshot leave it untouched; later ones leave no arrays in it.
int Get_System_Resource(SYS_RESOURCE_INFO *info, unsigned wanted) {
    if (!info || Generate_System_Resource_File() < 0)
        return -1;
    std::optional<std::string> text;
    {
        // The inner block ends the lock as soon as the text is read, so parsing does not hold up a
        // writer.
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
    // A requested part without a single valid line fails the call, before any array is allocated.
    // Missing memory figures are not noticed here and stay zero.
    if (((wanted & SYS_RESOURCE_CPU) && parsed.cpu.empty()) ||
        ((wanted & SYS_RESOURCE_PROC) && parsed.processes.empty()))
        return -1;
    const int cpu_rows = hand_over(parsed.cpu, &info->cpu);
    const int process_rows = hand_over(parsed.processes, &info->proc);
    // One of the two arrays may have been handed over although the other failed, so both are
    // released.
    if (cpu_rows < 0 || process_rows < 0) {
        Free_System_Resource(info);
        return -1;
    }
    info->cpu_count = cpu_rows;
    info->proc_count = static_cast<unsigned>(process_rows);
    return 0;
}

// Clearing the pointers makes a second call harmless. The counts are left as they were, so do not
// use them afterwards.
void Free_System_Resource(SYS_RESOURCE_INFO *info) {
    if (!info)
        return;
    std::free(info->cpu);
    std::free(info->proc);
    info->cpu = nullptr;
    info->proc = nullptr;
}
