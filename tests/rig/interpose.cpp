#include "tests/rig/interpose.h"

#include "support/path.h"

#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

std::function<std::optional<int>(const rig::Ioctl &)> ioctl_answer;
std::optional<time_t> stopped_at;
bool sleeps_are_skipped = false;
std::function<void()> during_sleep;
double slept = 0;
std::map<std::string, std::string, std::less<>> shown_files;
std::function<std::optional<int>(const char *)> openat_answer;
std::function<bool()> renameat_fails;
std::optional<std::string> counted_path;
int replacements = 0;

/// The path that a rename names, made whole with the folder that it is relative to.
std::string whole_path(int folder, const char *path) {
    if (!path || path[0] == '/' || folder == AT_FDCWD)
        return path ? path : "";
    return ostra::read_link("/proc/self/fd/" + std::to_string(folder)).value_or("") + '/' + path;
}

void count_rename(int folder, const char *target) {
    if (counted_path && whole_path(folder, target) == *counted_path)
        ++replacements;
}

int skip_sleep(double seconds) {
    slept += seconds;
    if (during_sleep)
        during_sleep();
    return 0;
}

int move_clock(time_t to) {
    stopped_at = to;
    return 0;
}

} // namespace

void rig::on_ioctl(std::function<std::optional<int>(const Ioctl &)> answer) {
    ioctl_answer = std::move(answer);
}
void rig::show_file_at(const std::string &path, const std::string &stand_in) { shown_files[path] = stand_in; }
void rig::on_openat(std::function<std::optional<int>(const char *)> answer) {
    openat_answer = std::move(answer);
}
void rig::stop_clock(time_t now) { stopped_at = now; }

void rig::on_renameat(std::function<bool()> fails) { renameat_fails = std::move(fails); }

rig::Replacements::Replacements(std::string path) {
    counted_path = std::move(path);
    replacements = 0;
}
rig::Replacements::~Replacements() { counted_path.reset(); }
int rig::Replacements::count() const { return replacements; }
double rig::seconds_slept() { return slept; }

void rig::skip_sleeps(std::function<void()> meanwhile) {
    sleeps_are_skipped = true;
    during_sleep = std::move(meanwhile);
}

INTERPOSED int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list arguments;
    va_start(arguments, request);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    if (ioctl_answer) {
        const std::string path = ostra::read_link("/proc/self/fd/" + std::to_string(fd)).value_or("");
        if (const auto answer = ioctl_answer({path, request, argument}))
            return *answer;
    }
    return REAL(ioctl)(fd, request, argument);
}

INTERPOSED int openat(int folder, const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = va_arg(arguments, mode_t);
    va_end(arguments);
    if (openat_answer)
        if (const auto answer = openat_answer(path))
            return *answer;
    if (const auto shown = shown_files.find(std::string_view{path}); shown != shown_files.end())
        path = shown->second.c_str();
    return REAL(openat)(folder, path, flags, mode);
}

INTERPOSED int renameat(int old_folder, const char *old_path, int new_folder, const char *new_path) noexcept {
    if (renameat_fails && renameat_fails())
        return -1;
    const int result = REAL(renameat)(old_folder, old_path, new_folder, new_path);
    if (result == 0)
        count_rename(new_folder, new_path);
    return result;
}

INTERPOSED int rename(const char *old_path, const char *new_path) noexcept {
    const int result = REAL(rename)(old_path, new_path);
    if (result == 0)
        count_rename(AT_FDCWD, new_path);
    return result;
}

INTERPOSED time_t time(time_t *out) noexcept {
    const time_t now = stopped_at ? *stopped_at : REAL(time)(nullptr);
    return out ? *out = now : now;
}

INTERPOSED int gettimeofday(timeval *now, void *zone) noexcept {
    if (!stopped_at)
        return REAL(gettimeofday)(now, zone);
    *now = {*stopped_at, 0};
    return 0;
}

INTERPOSED int settimeofday(const timeval *now, const struct timezone *zone) noexcept {
    return stopped_at && now ? move_clock(now->tv_sec) : REAL(settimeofday)(now, zone);
}

INTERPOSED int clock_settime(clockid_t clock, const timespec *now) noexcept {
    return stopped_at ? move_clock(now->tv_sec) : REAL(clock_settime)(clock, now);
}

INTERPOSED unsigned sleep(unsigned seconds) {
    return sleeps_are_skipped ? skip_sleep(seconds) : REAL(sleep)(seconds);
}

INTERPOSED int usleep(useconds_t microseconds) {
    return sleeps_are_skipped ? skip_sleep(microseconds / 1e6) : REAL(usleep)(microseconds);
}
