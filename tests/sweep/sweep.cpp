// Calls every function of the public headers with NULL pointers, empty, long and marked texts and extreme
// numbers, each call in a child process of its own with a time limit. None may crash, hang, overrun a buffer,
// trip a sanitizer, end the process or signal a process group. The programs that the library starts are
// replaced by one that does nothing, signals reach nobody, sleeps return at once and the clock is the
// test's own, so that a call changes nothing but the unit's files.

#include "tests/sweep/sweep.h"

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <ostra/core.h>
#include <pthread.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/reboot.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sweep {
namespace {

/// A record of a caller's, for the sweep's own tests.
struct Sample {
    int number;
    char name[12];
};

constexpr std::size_t long_length = 100'000;
constexpr char marks[] = "first\n]\"|&last";
constexpr char harmless_program[] = "/usr/bin/true";
constexpr int time_limit = 20;
/// How long a function that waits by its contract is watched before it is taken to wait as it should.
constexpr int seconds_watched = 2;
/// No call needs to write a file larger than this; a larger one would fill the unit's memory.
constexpr rlim_t largest_file = 16 << 20;

/// Functions whose contract lets a call end otherwise than by returning, with the reason.
enum class Allowed { ends_the_process, runs_until_cancelled };
struct Exception {
    Allowed allowed;
    const char *reason;
};
const std::map<std::string, Exception, std::less<>> exceptions{
    {"TLC_Wait_Node",
     {Allowed::runs_until_cancelled, "waits on the node's condition until another thread wakes it"}},
};

/// Functions whose header gives their texts a fixed layout of fields, with the least block that holds it.
const std::map<std::string, std::size_t, std::less<>> text_layouts{
    {"convert_range", 32}, // each reserved range is a start of 16 bytes and an end of 16
};
std::size_t least_text_block = 0;

/// Faults that the sweep has found and that are still to mend, by function and variant. A call listed here
/// that no longer fails is reported, so that the list only ever shrinks.
struct KnownFault {
    const char *name;
    Variant variant;
    const char *fault;
};
const std::vector<KnownFault> known_faults{};

/// What a child tells the sweep through memory that they share.
struct Shared {
    volatile int returned;
    volatile int bad_signal_target; ///< 1 once the call signalled a pid of 0 or below
    volatile pid_t signalled;
};
Shared *shared = nullptr;
bool in_call = false;
double skipped_nanosleeps = 0;
time_t clock_start = 0;

// libc's own functions, found before the first call so that a child started by vfork needs no look-up.
#define LIBC(function)                                                                                       \
    auto real_##function() {                                                                                 \
        static const auto real = REAL(function);                                                             \
        return real;                                                                                         \
    }
LIBC(posix_spawn)
LIBC(posix_spawnp)
LIBC(execve)
LIBC(clock_gettime)
LIBC(nanosleep)

char true_name[] = "true";
char *const harmless_arguments[] = {true_name, nullptr};

double slept() { return rig::seconds_slept() + skipped_nanosleeps; }
void move_clock() { rig::stop_clock(clock_start + static_cast<time_t>(slept())); }

int skip_nanosleep(const timespec *duration) {
    if (duration)
        skipped_nanosleeps +=
            static_cast<double>(duration->tv_sec) + static_cast<double>(duration->tv_nsec) / 1e9;
    move_clock();
    return 0;
}

bool in_own_group(pid_t pid) { return getpgid(pid) == getpgrp(); }

int pretend_signal(pid_t target, int signal_number) {
    if (target <= 0) {
        shared->bad_signal_target = 1;
        shared->signalled = target;
        return 0;
    }
    // What the call started itself it may end; existence checks are harmless.
    if (signal_number == 0 || in_own_group(target))
        return static_cast<int>(syscall(SYS_kill, target, signal_number));
    return 0;
}

} // namespace
} // namespace sweep

using namespace sweep;

INTERPOSED int posix_spawn(pid_t *pid, const char *path, const posix_spawn_file_actions_t *actions,
                           const posix_spawnattr_t *attributes, char *const arguments[],
                           char *const environment[]) {
    if (!in_call)
        return real_posix_spawn()(pid, path, actions, attributes, arguments, environment);
    return real_posix_spawn()(pid, harmless_program, actions, attributes, harmless_arguments, environment);
}

INTERPOSED int posix_spawnp(pid_t *pid, const char *file, const posix_spawn_file_actions_t *actions,
                            const posix_spawnattr_t *attributes, char *const arguments[],
                            char *const environment[]) {
    if (!in_call)
        return real_posix_spawnp()(pid, file, actions, attributes, arguments, environment);
    return real_posix_spawn()(pid, harmless_program, actions, attributes, harmless_arguments, environment);
}

INTERPOSED int execve(const char *path, char *const arguments[], char *const environment[]) {
    if (!in_call)
        return real_execve()(path, arguments, environment);
    return real_execve()(harmless_program, harmless_arguments, environment);
}
INTERPOSED int execv(const char *path, char *const arguments[]) {
    return in_call ? real_execve()(harmless_program, harmless_arguments, environ)
                   : REAL(execv)(path, arguments);
}
INTERPOSED int execvp(const char *file, char *const arguments[]) {
    return in_call ? real_execve()(harmless_program, harmless_arguments, environ)
                   : REAL(execvp)(file, arguments);
}
INTERPOSED int execvpe(const char *file, char *const arguments[], char *const environment[]) {
    return in_call ? real_execve()(harmless_program, harmless_arguments, environment)
                   : REAL(execvpe)(file, arguments, environment);
}

INTERPOSED int kill(pid_t target, int signal_number) noexcept {
    if (!in_call)
        return static_cast<int>(syscall(SYS_kill, target, signal_number));
    return pretend_signal(target, signal_number);
}
INTERPOSED int killpg(pid_t group, int signal_number) noexcept {
    if (!in_call)
        return static_cast<int>(syscall(SYS_kill, -group, signal_number));
    return pretend_signal(group <= 0 ? group : -group, signal_number);
}

INTERPOSED int reboot(int) noexcept {
    if (!in_call)
        return errno = EPERM, -1;
    return 0;
}

INTERPOSED int nanosleep(const timespec *duration, timespec *left) {
    if (!in_call)
        return real_nanosleep()(duration, left);
    return skip_nanosleep(duration);
}
INTERPOSED int clock_nanosleep(clockid_t, int flags, const timespec *duration, timespec *) {
    if (!in_call || (flags & TIMER_ABSTIME)) {
        const timespec none{0, 1000};
        return real_nanosleep()(in_call ? &none : duration, nullptr);
    }
    return skip_nanosleep(duration);
}

/// The wall clock is the one that time() reads; the others run on by the skipped sleeps.
INTERPOSED int clock_gettime(clockid_t clock, timespec *now) noexcept {
    const int result = real_clock_gettime()(clock, now);
    if (!in_call || result != 0)
        return result;
    if (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE) {
        *now = {time(nullptr), 0};
    } else if (clock == CLOCK_MONOTONIC || clock == CLOCK_MONOTONIC_COARSE || clock == CLOCK_BOOTTIME) {
        now->tv_sec += static_cast<time_t>(slept());
    }
    return 0;
}

namespace sweep {

namespace {

/// What a variant passes for a number that is not a size, and the sizes and counts of its buffers.
struct Values {
    const char *name;
    long long number;
    std::size_t bytes;
    std::size_t count;
};
constexpr std::size_t usual_buffer = 256, usual_count = 4;
constexpr Values values[] = {
    {"NULL pointers", 0, 0, 0},
    {"empty texts", 0, 1, 1},
    {"100,000-character texts", 0, long_length + 1, 16},
    {"marked texts", 0, sizeof marks, usual_count},
    {"-1", -1, usual_buffer, usual_count},
    {"INT_MIN", INT_MIN, usual_buffer, usual_count},
    {"INT_MAX", INT_MAX, usual_buffer, usual_count},
    {"no arguments", 0, 0, 0},
};
static_assert(std::size(values) == variant_count);

} // namespace

const char *name_of(Variant variant) { return values[variant].name; }
long long number_of(Variant variant) { return values[variant].number; }
std::size_t bytes_of(Variant variant) { return values[variant].bytes; }
std::size_t count_of(Variant variant) { return values[variant].count; }

std::string_view text_of(Variant variant) {
    static const std::string long_text(long_length, 'x');
    switch (variant) {
    case long_texts:
        return long_text;
    case marked_texts:
        return marks;
    case minus_one:
    case int_min:
    case int_max:
        return "sweep";
    default:
        return "";
    }
}

void *Arguments::block(std::size_t bytes) {
    // From malloc, as a caller's memory would be, since a function may take a list over and free it; and
    // never freed, since the child ends with the call. An empty block still has an address of its own.
    return std::calloc(std::max<std::size_t>(bytes, 1), 1);
}

char *Arguments::text() {
    const std::string_view text = text_of(variant_);
    char *copy = static_cast<char *>(block(std::max(text.size() + 1, least_text_block)));
    std::copy(text.begin(), text.end(), copy);
    return copy;
}

char *Arguments::text_in(std::size_t bytes) {
    char *buffer = static_cast<char *>(block(bytes));
    if (bytes == 0)
        return buffer;
    const std::string_view text = text_of(variant_).substr(0, bytes - 1);
    std::copy(text.begin(), text.end(), buffer);
    return buffer;
}

std::FILE *Arguments::stream() {
    std::FILE *file = std::tmpfile();
    if (!file)
        return nullptr;
    const std::string_view text = text_of(variant_);
    std::fwrite(text.data(), 1, text.size(), file);
    std::rewind(file);
    return file;
}

namespace {

void resolve_libc() {
    real_posix_spawn();
    real_posix_spawnp();
    real_execve();
    real_clock_gettime();
    real_nanosleep();
}

constexpr char report_path[] = "/tmp/sweep-call.report";

[[noreturn]] void run_in_child(const Entry &entry, Variant variant) {
    setpgid(0, 0);
    const int nothing = open("/dev/null", O_RDWR);
    const int report = open(report_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(nothing, STDIN_FILENO);
    dup2(nothing, STDOUT_FILENO);
    dup2(report, STDERR_FILENO);
    const rlimit file_limit{largest_file, largest_file};
    setrlimit(RLIMIT_FSIZE, &file_limit);
    signal(SIGXFSZ, SIG_IGN);
    clock_start = time(nullptr);
    rig::stop_clock(clock_start);
    rig::skip_sleeps(move_clock);
    if (const auto layout = text_layouts.find(entry.name); layout != text_layouts.end())
        least_text_block = layout->second;
    in_call = true;
    // The call runs on a thread of its own: a thread body ends it with pthread_exit, which on the main thread
    // would unwind into the test framework.
    struct Call {
        const Entry &entry;
        Variant variant;
    } call{entry, variant};
    pthread_t thread{};
    const auto body = [](void *argument) -> void * {
        const Call &given = *static_cast<const Call *>(argument);
        given.entry.caller.call(given.variant);
        return nullptr;
    };
    if (pthread_create(&thread, nullptr, body, &call) != 0)
        _exit(4);
    pthread_join(thread, nullptr);
    shared->returned = 1;
    _exit(0);
}

/// The first lines of a report, up to the sweep's own frames.
std::string first_lines(const std::string &text, int lines) {
    std::string kept;
    std::size_t start = 0;
    for (int i = 0; i < lines && start < text.size(); ++i) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = std::string_view{text}.substr(start, end - start);
        if (line.find("sweep") != std::string_view::npos && line.find(" in ") != std::string_view::npos)
            break;
        kept.append(line).append("\n");
        start = end + 1;
    }
    return kept;
}

/// The sanitizer's or the library's own report of a failed call, from its first line on.
std::string report_of(const std::string &errors) {
    for (const char *start : {"==ERROR", "ERROR: ", "runtime error:", "*** "}) {
        const std::size_t at = errors.find(start);
        if (at != std::string::npos) {
            const std::size_t line = errors.rfind('\n', at);
            return first_lines(errors.substr(line == std::string::npos ? 0 : line + 1), 12);
        }
    }
    return first_lines(errors, 6);
}

/// Runs one call; returns what went wrong, or nothing.
std::string outcome_of(const Entry &entry, Variant variant, int seconds_allowed = time_limit) {
    *shared = {};
    const pid_t child = fork();
    if (child < 0)
        return std::string{"cannot fork: "} + strerror(errno);
    if (child == 0)
        run_in_child(entry, variant);

    const auto exception = exceptions.find(entry.name);
    const bool waits =
        exception != exceptions.end() && exception->second.allowed == Allowed::runs_until_cancelled;
    int status = 0;
    bool hung = true;
    timespec pause{0, 2'000'000};
    for (long waited = 0; waited < (waits ? seconds_watched : seconds_allowed) * 1000L; waited += 2) {
        if (waitpid(child, &status, WNOHANG) == child) {
            hung = false;
            break;
        }
        real_nanosleep()(&pause, nullptr);
    }
    // Whatever the call left running in its group ends with it.
    syscall(SYS_kill, -child, SIGKILL);
    if (hung) {
        waitpid(child, &status, 0);
        if (waits)
            return "";
        return "did not return within " + std::to_string(seconds_allowed) + " s";
    }

    const std::string errors = rig::content(report_path);
    if (shared->bad_signal_target)
        return "signalled pid " + std::to_string(shared->signalled) + ", which is every process or a group";
    if (WIFSIGNALED(status))
        return std::string{"crashed with "} + sigabbrev_np(WTERMSIG(status)) + "\n" + report_of(errors);
    if (shared->returned && WEXITSTATUS(status) == 0)
        return "";
    if (errors.find("Sanitizer") != std::string::npos || errors.find("runtime error:") != std::string::npos)
        return "tripped a sanitizer\n" + report_of(errors);
    if (exception != exceptions.end() && exception->second.allowed == Allowed::ends_the_process)
        return "";
    return "ended the process with status " + std::to_string(WEXITSTATUS(status)) + "\n" + report_of(errors);
}

const std::vector<Entry> &entries() {
    static const std::vector<Entry> all = all_entries();
    return all;
}

std::vector<std::string> headers() {
    std::vector<std::string> names;
    for (const Entry &entry : entries())
        if (std::find(names.begin(), names.end(), entry.header) == names.end())
            names.emplace_back(entry.header);
    return names;
}

const KnownFault *known_fault(const Entry &entry, Variant variant) {
    for (const KnownFault &fault : known_faults)
        if (entry.name == std::string_view{fault.name} && fault.variant == variant)
            return &fault;
    return nullptr;
}

void set_up_sweep() {
    resolve_libc();
    if (!shared)
        shared = static_cast<Shared *>(
            mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(shared, MAP_FAILED);
}

// The sweep's own reading of parameters: which number measures which pointer, and which variants differ.
using Range = Layout<int, char *, int>;
constexpr Names size_last{.sizes = 0b100};
static_assert(Range::pairings(size_last)[1].partner == 2 && Range::pairings(size_last)[2].in_bytes);
static_assert(Range::pairings(size_last)[0].partner < 0);
static_assert(Range::variants(size_last) == 0b1111111);
static_assert(Layout<int, char *>::pairings({.sizes = 0b1})[0].partner == 1);
// A count goes with the array beside it before it goes with a text.
using Listed = Layout<const char *, int, const Sample *>;
static_assert(Listed::pairings({.counts = 0b10})[1].partner == 2 &&
              Listed::pairings({.counts = 0b10})[0].partner < 0);
// Two numbers between a text and nothing measure nothing.
static_assert(Layout<const char *, int, int>::pairings({.counts = 0b100})[2].partner < 0);
// A constant text takes a length, but a size beside it measures something else.
static_assert(Layout<const char *, int>::pairings({.sizes = 0b10})[1].partner < 0);
static_assert(Layout<const char *, int>::pairings({.lengths = 0b10})[1].partner == 0);
// A size goes with the buffer beside it before it goes with a record.
static_assert(Layout<int *, int, char *>::pairings({.sizes = 0b10})[1].partner == 2);
static_assert(Layout<>::variants({}) == 1u << no_arguments);
static_assert(Layout<int>::variants({}) == (1u << minus_one | 1u << int_min | 1u << int_max));
static_assert(kind_of<FILE *>() == Kind::stream && kind_of<void (*)(int)>() == Kind::callback);
static_assert(kind_of<char **>() == Kind::out && kind_of<const Sample *>() == Kind::record);

// Functions with the faults that the sweep looks for, to see that it reports each.
int reads_its_text(const char *text) { return text[0]; }
[[maybe_unused]] int overruns(char *buffer, int size) {
    std::memset(buffer, 'x', static_cast<std::size_t>(size) + 1);
    return 0;
}
void signals_every_process(int) { kill(-1, SIGTERM); }
void ends(int) { std::exit(3); }
void waits(int) {
    for (;;)
        pause();
}
int prints(char *buffer, int size, const char *text) {
    if (buffer && size > 0 && text)
        snprintf(buffer, static_cast<std::size_t>(size), "%s", text);
    return 0;
}

// Functions that use all of what they are given, by the sizes and counts that come with it.
int fills(char *buffer, int size) {
    if (buffer)
        std::memset(buffer, 'x', static_cast<std::size_t>(size));
    return 0;
}
int fills_after(int size, char *buffer) { return fills(buffer, size); }
int fills_slots(char *slots, int size, int max) {
    if (slots)
        std::memset(slots, 'x', static_cast<std::size_t>(size) * static_cast<std::size_t>(max));
    return 0;
}
int fills_records(const char *name, int count, Sample *records) {
    if (records)
        std::memset(records, 1, sizeof(Sample) * static_cast<std::size_t>(count));
    return name ? 0 : -1;
}
int fills_bytes(Sample *records, long size) {
    if (records)
        std::memset(records, 1, static_cast<std::size_t>(size));
    return 0;
}
int reads_list(const char *const *list, int count) {
    int length = 0;
    for (int i = 0; list && i < count; ++i)
        length += static_cast<int>(std::strlen(list[i]));
    return length;
}
int reads_ended_list(const char *const *list) {
    int length = 0;
    for (const char *const *entry = list; list && *entry; ++entry)
        length += static_cast<int>(std::strlen(*entry));
    return length;
}
int reads_stream(FILE *stream) {
    int characters = 0;
    while (stream && fgetc(stream) != EOF)
        ++characters;
    return characters;
}

TEST(Sweep, GivesBuffersTheirTrueSize) {
    set_up_sweep();
    const Entry exact[] = {
        {"", "fills", caller<&fills, Names{.sizes = 0b10}>()},
        {"", "fills_after", caller<&fills_after, Names{.sizes = 0b1}>()},
        {"", "fills_slots", caller<&fills_slots, Names{.sizes = 0b10, .counts = 0b100}>()},
        {"", "fills_records", caller<&fills_records, Names{.counts = 0b10}>()},
        {"", "fills_bytes", caller<&fills_bytes, Names{.sizes = 0b10}>()},
        {"", "reads_list", caller<&reads_list, Names{.counts = 0b10}>()},
        {"", "reads_ended_list", caller<&reads_ended_list>()},
        {"", "reads_stream", caller<&reads_stream>()},
    };
    for (const Entry &entry : exact) {
        for (unsigned variant = 0; variant < variant_count; ++variant) {
            if (!(entry.caller.variants >> variant & 1))
                continue;
            EXPECT_EQ(outcome_of(entry, static_cast<Variant>(variant), 5), "")
                << entry.name << " (" << name_of(static_cast<Variant>(variant)) << ")";
        }
    }
}

// Functions that would harm the machine or take long outside the sweep; each ends at once there.
void runs_a_program(int) {
    pid_t child = 0;
    char shell[] = "/bin/sh", option[] = "-c", line[] = "exit 7";
    char *const arguments[] = {shell, option, line, nullptr};
    int status = 0;
    if (posix_spawnp(&child, shell, nullptr, nullptr, arguments, environ) == 0 &&
        waitpid(child, &status, 0) == child && WEXITSTATUS(status) == 7)
        std::abort();
}
void waits_a_minute_by_the_clock(int) {
    const time_t start = time(nullptr);
    while (time(nullptr) < start + 60)
        sleep(1);
    const timespec hour{3600, 0};
    nanosleep(&hour, nullptr);
    std::this_thread::sleep_for(std::chrono::hours{1});
}
void signals_a_stranger(int) {
    if (kill(1, SIGKILL) == 0 && kill(getppid(), SIGTERM) == 0)
        return;
    std::abort();
}

TEST(Sweep, KeepsTheUnitAsItWas) {
    set_up_sweep();
    const Entry harmless[] = {
        {"", "runs_a_program", caller<&runs_a_program>()},
        {"", "waits_a_minute_by_the_clock", caller<&waits_a_minute_by_the_clock>()},
        {"", "signals_a_stranger", caller<&signals_a_stranger>()},
    };
    for (const Entry &entry : harmless)
        EXPECT_EQ(outcome_of(entry, minus_one, 5), "") << entry.name;
}

struct Verdict {
    Entry entry;
    Variant variant;
    const char *report; ///< the start of what the sweep says, "" for nothing
};

TEST(Sweep, ReportsEachFault) {
    set_up_sweep();
    const Verdict verdicts[] = {
#ifdef __SANITIZE_ADDRESS__
        {{"", "reads_its_text", caller<&reads_its_text>()}, nulls, "tripped a sanitizer"},
#else
        {{"", "reads_its_text", caller<&reads_its_text>()}, nulls, "crashed with SEGV"},
#endif
        {{"", "reads_its_text", caller<&reads_its_text>()}, long_texts, ""},
        {{"", "signals_every_process", caller<&signals_every_process>()}, int_min, "signalled pid -1"},
        {{"", "ends", caller<&ends>()}, minus_one, "ended the process with status 3"},
        {{"", "waits", caller<&waits>()}, int_max, "did not return within 1 s"},
        {{"", "prints", caller<&prints, Names{.sizes = 0b10}>()}, long_texts, ""},
        {{"", "prints", caller<&prints, Names{.sizes = 0b10}>()}, nulls, ""},
#ifdef __SANITIZE_ADDRESS__
        {{"", "overruns", caller<&overruns, Names{.sizes = 0b10}>()}, empty_texts, "tripped a sanitizer"},
#endif
    };
    for (const Verdict &verdict : verdicts)
        EXPECT_EQ(outcome_of(verdict.entry, verdict.variant, 1).substr(0, std::strlen(verdict.report)),
                  verdict.report)
            << verdict.entry.name << " (" << name_of(verdict.variant) << ")";
}

/// The path of the loaded library that holds `function`.
std::string library_of(void *function) {
    Dl_info found{};
    return dladdr(function, &found) && found.dli_fname ? found.dli_fname : "";
}

// The headers are read by a script; the library's table of exported symbols is an independent list.
TEST(Sweep, CoversEveryExportedFunction) {
    const std::string library = library_of(reinterpret_cast<void *>(&Ini_Conf_Get_Field));
    ASSERT_NE(library, "");
    const rig::Ran symbols = rig::shell("nm -D --defined-only --format=posix '" + library + "'");
    ASSERT_EQ(symbols.status, 0) << symbols.output;
    std::set<std::string> swept;
    for (const Entry &entry : entries())
        swept.insert(entry.name);
    for (const std::string &name : left_out())
        swept.insert(name);
    int exported = 0;
    std::istringstream lines{symbols.output};
    for (std::string name, type, rest; lines >> name >> type && std::getline(lines, rest);) {
        if (type != "T")
            continue;
        ++exported;
        name = name.substr(0, name.find('@'));
        EXPECT_TRUE(swept.contains(name)) << name << " is exported but not swept";
    }
    EXPECT_GT(exported, 1000);
}

class Header : public testing::TestWithParam<std::string> {};

TEST_P(Header, EveryFunctionSurvivesEveryVariant) {
    set_up_sweep();
    int calls = 0;
    // Each variant in turn over every function of the header, so that what the setters stored is there for
    // the getters: long texts first, then marked ones, then the small buffers that must hold what is left.
    constexpr Variant order[] = {long_texts, marked_texts, empty_texts, nulls,
                                 minus_one,  int_min,      int_max,     no_arguments};
    static_assert(std::size(order) == variant_count);
    for (const Variant variant : order) {
        for (const Entry &entry : entries()) {
            if (entry.header != GetParam() || !(entry.caller.variants >> variant & 1))
                continue;
            ++calls;
            const std::string fault = outcome_of(entry, variant);
            const KnownFault *known = known_fault(entry, variant);
            if (!fault.empty() && !known)
                ADD_FAILURE() << entry.name << " (" << name_of(variant) << "): " << fault;
            else if (fault.empty() && known)
                ADD_FAILURE() << entry.name << " (" << name_of(variant)
                              << ") no longer fails: take it off the list of known faults";
        }
    }
    EXPECT_GT(calls, 0);
}

std::string test_name(const testing::TestParamInfo<std::string> &header) {
    std::string name = header.param.substr(0, header.param.size() - 2);
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Sweep, Header, testing::ValuesIn(headers()), test_name);

} // namespace
} // namespace sweep
