#pragma once

#include <ctime>
#include <dlfcn.h>
#include <functional>
#include <optional>
#include <string>

// The test programs define some of libc's functions, so that tests reach what a unit does not have.
// Each acts as usual until a test asks otherwise.

/// Marks the definition of a libc function in a test program.
#define INTERPOSED extern "C" __attribute__((visibility("default")))
/// libc's own function of that name.
#define REAL(function) rig::next_definition(&function, #function)

namespace rig {

template <typename Function>
Function next_definition(Function, const char *name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

struct Ioctl {
    std::string path; ///< of the open file; `put` a plain file in the place of a device
    unsigned long request;
    void *argument;
};
/// Answers ioctl calls; those that it answers with nothing go to the kernel. Set errno before giving -1.
void on_ioctl(std::function<std::optional<int>(const Ioctl &)> answer);

// Only calls of openat itself are seen, which is how support/fd.h opens every file; fopen and the programs
// that the library runs are not.

/// Makes the library find the file `stand_in` where it opens `path`: for files of the kernel such as those
/// under /proc, which a unit cannot hold.
void show_file_at(const std::string &path, const std::string &stand_in);

/// Answers openat calls before anything else; those that it answers with nothing go on as usual.
/// Set errno before giving -1.
void on_openat(std::function<std::optional<int>(const char *path)> answer);

/// Makes renameat fail, setting errno itself, whenever `fails` says so.
void on_renameat(std::function<bool()> fails);

/// Counts the files that are renamed onto `path` while it lives: how often the library replaced the file.
/// `path` is the file's real path, with no link on the way.
class Replacements {
public:
    explicit Replacements(std::string path);
    ~Replacements();
    Replacements(const Replacements &) = delete;
    Replacements &operator=(const Replacements &) = delete;

    int count() const;
};

/// Stops the clock of time() and gettimeofday(). From then on, settimeofday() and clock_settime() move it.
void stop_clock(time_t now);

/// Makes sleep() and usleep() return at once, after calling `meanwhile`.
void skip_sleeps(std::function<void()> meanwhile = {});
/// How long the skipped sleeps would have taken, in seconds.
double seconds_slept();

} // namespace rig
