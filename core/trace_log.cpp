#include "core/trace_log.h"

#include "support/c_api.h"
#include "support/file.h"
#include "support/lock_file.h"
#include "support/path.h"
#include "support/text.h"
#include "support/thread.h"

#include <algorithm>
#include <cstdio>
#include <fmt/core.h>

namespace ostra {
namespace {

constexpr size_t max_message_length = 1023;

/// The logs whose switch files the calling thread read in its outermost scope.
struct SwitchReadings {
    unsigned depth;
    unsigned count;
    const TraceLog *logs[4];

    bool have_read(const TraceLog *log) const { return std::find(logs, logs + count, log) != logs + count; }
    void note(const TraceLog *log) {
        if (depth > 0 && count < std::size(logs))
            logs[count++] = log;
    }
};
constinit thread_local SwitchReadings switch_readings{};
constexpr std::string_view kernel_log = "/dev/kmsg";

bool rotate(const std::string &path, off_t limit) {
    const auto info = file_info(path);
    return !info || info->st_size <= limit || std::rename(path.c_str(), (path + ".bak").c_str()) == 0;
}

void open_to_all(const Fd &log) {
    constexpr mode_t writable = S_IWUSR | S_IWGRP;
    struct stat info {};
    if (fstat(log.get(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & writable) != writable)
        fchmod(log.get(), 0666);
}

} // namespace

TraceLog::Settings TraceLog::settings() const {
    const ProcessLock<TraceLog> lock;
    return settings_;
}

void TraceLog::configure(uint32_t mask, bool to_file, const char *path) {
    const ProcessLock<TraceLog> lock;
    settings_.mask = mask;
    settings_.to_file = to_file;
    if (to_file)
        copy_text(settings_.path, or_empty(path).substr(0, traits_.max_path_length));
}

bool TraceLog::is_known_missing(const FileVersion &folder) const {
    const ProcessLock<TraceLog> lock;
    return switch_missing_ && folder_without_switch_ == folder;
}

void TraceLog::know_missing(const FileVersion *folder) {
    const ProcessLock<TraceLog> lock;
    switch_missing_ = folder != nullptr;
    folder_without_switch_ = folder ? *folder : FileVersion{};
}

// Looking for a missing file costs more than a stat of its folder, so the folder is looked at first.
void TraceLog::read_switch() {
    const std::string path = std::string{traits_.path} + ".conf";
    const timespec now = FileVersion::clock();
    const auto info = file_info(parent_folder(path));
    const auto folder = info ? std::optional{FileVersion::of(*info)} : std::nullopt;
    if (folder && is_known_missing(*folder))
        return;
    const auto read = read_first_line(path);
    know_missing(read.error() == ENOENT && folder && folder->is_settled_at(now) ? &*folder : nullptr);
    const std::string line = read.value_or("");
    if (const auto fields = split_words(line, ":"); !fields.empty()) {
        const bool to_file = fields.size() > 1;
        configure(leading_integer(fields[0], 16), to_file,
                  to_file ? std::string{fields[1]}.c_str() : nullptr);
    }
}

bool TraceLog::wants(int level) {
    SwitchReadings &readings = switch_readings;
    if (readings.depth == 0 || !readings.have_read(this)) {
        read_switch();
        readings.note(this);
    }
    return (settings().mask & level) != 0;
}

int TraceLog::write(std::string_view message) {
    message = message.substr(0, max_message_length);
    const Settings now = settings();
    if (now.to_file)
        return write_to_file(*now.path ? now.path : traits_.path, message);
    std::fwrite(message.data(), 1, message.size(), stdout);
    return -1;
}

int TraceLog::print(int level, const char *format, va_list arguments) {
    if (!format || !wants(level))
        return -1;
    return write(printf_text(format, arguments));
}

int TraceLog::write_to_file(const std::string &path, std::string_view message) const {
    const LockFile lock{fmt::format("/var/lock/{}.lck", base_name(path)), LockMode::exclusive,
                        traits_.lock_mode};
    if (!lock) {
        std::perror("Fail to lock log file!\n");
        return -1;
    }
    const bool to_kernel = traits_.shared_by_all && path == kernel_log;
    const bool rotated = to_kernel || rotate(path, traits_.rotate_above);
    const Fd log = open_fd(path, O_WRONLY | O_CREAT | O_APPEND);
    if (!log) {
        std::perror("Fail to create log file!\n");
        return -1;
    }
    if (traits_.shared_by_all && !to_kernel)
        open_to_all(log);
    return write_all(log.get(), message) && rotated ? 0 : -1;
}

TraceSwitchScope::TraceSwitchScope() { ++switch_readings.depth; }

TraceSwitchScope::~TraceSwitchScope() {
    SwitchReadings &readings = switch_readings;
    if (--readings.depth == 0)
        readings.count = 0;
}

} // namespace ostra
