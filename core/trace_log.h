#pragma once

#include "support/file_version.h"

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace ostra {

/// A diagnostic log: filtered by a level mask, written under a lock file and rotated to one ".bak" copy.
/// Every look rereads the switch file, the log's usual path with ".conf" added, but within a
/// `TraceSwitchScope` only the first. Its first line is a mask in hexadecimal, which alone sends the trace
/// to standard output, and after a ":" the path to write to. What it said last stays in force when it is
/// removed. A missing switch costs one stat of its folder, like a key of an unchanged file: its folder
/// changes whenever a file is made, removed or renamed in it. Define a log as a `constinit` variable.
class TraceLog {
public:
    struct Traits {
        const char *path;
        uint32_t mask;
        size_t max_path_length;
        off_t rotate_above;
        mode_t lock_mode;
        /// Processes of any user may write the log, and "/dev/kmsg" stands for the kernel's.
        bool shared_by_all = false;
    };

    constexpr explicit TraceLog(const Traits &traits) : traits_{traits}, settings_{traits.mask} {}

    /// Sets what the switch file would. A null `path` is the usual one; it only counts with `to_file`.
    void configure(uint32_t mask, bool to_file, const char *path);
    /// Rereads the switch file, unless this scope has, and tells whether messages of this level are wanted.
    bool wants(int level);
    /// Writes a message that `wants` has let through, cut to 1,023 characters.
    /// Returns 0 when it went to the log file and every step worked, else -1.
    int write(std::string_view message);
    /// Formats and writes a message of this level, as printf would, when `wants` lets it through.
    /// Returns as `write`, and -1 for a message that is not wanted.
    [[gnu::format(printf, 3, 0)]] int print(int level, const char *format, va_list arguments);

private:
    void read_switch();

    struct Settings {
        uint32_t mask;
        bool to_file = true;
        char path[128] = {}; ///< empty: the usual one
    };

    Settings settings() const;
    int write_to_file(const std::string &path, std::string_view message) const;
    bool is_known_missing(const FileVersion &folder) const;
    void know_missing(const FileVersion *folder);

    const Traits traits_;
    Settings settings_;
    bool switch_missing_ = false;
    FileVersion folder_without_switch_{}; ///< as it was when the switch was missing and it had settled
};

/// A call of the library looks at its trace switches many times, and every reading costs a lookup of the
/// path, which is as much as a cached key costs. Within a scope, which such a call opens, each log reads its
/// switch file at its first look only. Scopes nest, and are the calling thread's own.
class TraceSwitchScope {
public:
    TraceSwitchScope();
    ~TraceSwitchScope();
    TraceSwitchScope(const TraceSwitchScope &) = delete;
    TraceSwitchScope &operator=(const TraceSwitchScope &) = delete;
};

} // namespace ostra
