#include <ostra/storage/iscsi_log.h>

#include "core/events.h"
#include "storage/log.h"
#include "storage/store.h"
#include "storage/store_keys.h"
#include "support/c_api.h"
#include "support/fd.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostra;
using namespace ostra::iscsi;

static_assert(offsetof(ISCSI_LOG_SESSION, address) == 17);
static_assert(offsetof(ISCSI_LOG_SESSION, user) == 82);

namespace {

constexpr off_t rotate_above = 1 << 20;
constexpr size_t max_message = 1024;
constexpr size_t max_event_message = 2048;

/// The mask of the process, read at its first message; unset until then. Two threads that both read it
/// store the same value, and no lock is held across the read, which itself takes the store's lock.
constinit std::atomic<int64_t> process_mask{-2};

uint32_t mask() {
    int64_t value = process_mask.load();
    if (value == -2) {
        value = CFG_Is_Log_Enable() ? static_cast<uint32_t>(CFG_Get_Log_Flags()) : 0;
        process_mask.store(value);
    }
    return static_cast<uint32_t>(value);
}

/// The status of the step, as moving the log aside always was: 0 when it worked.
int rotate() {
    struct stat status {};
    if (stat(log_path, &status) != 0 || status.st_size <= rotate_above)
        return 0;
    const std::string backup = std::string{log_path} + ".bak";
    return rename(log_path, backup.c_str()) == 0 ? 0 : -1;
}

std::string time_prefix() {
    const time_t now = time(nullptr);
    struct tm local {};
    char text[64] = "";
    // The locale's own date, as the log has always had it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-y2k"
    if (localtime_r(&now, &local))
        strftime(text, sizeof text, "[%x %X] ", &local);
#pragma GCC diagnostic pop
    return text;
}

} // namespace

int ostra::iscsi::iscsi_lib_log(int level, const char *format, ...) {
    char message[max_message];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);

    if ((static_cast<uint32_t>(level) & mask()) == 0)
        return 0;
    const int result = rotate();
    const Fd log{open(log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644)};
    if (!log) {
        perror("Fail to create log file!\n");
        return -1;
    }
    const std::string line = time_prefix() + message;
    [[maybe_unused]] const ssize_t written = write(log.get(), line.data(), line.size());
    return result;
}

int CFG_Is_Log_Enable() { return get_bool(keys::log_switch) ? 1 : 0; }

int CFG_Get_Log_Flags() { return static_cast<int>(get_number(keys::log_flags, -1)); }

int iscsi_log_write_syslog(int level, const char *computer, const ISCSI_LOG_SESSION *session,
                           const char *format, ...) {
    char message[max_event_message] = "";
    if (format) {
        va_list arguments;
        va_start(arguments, format);
        vsnprintf(message, sizeof message, format, arguments);
        va_end(arguments);
    }
    Origin origin{.computer = computer};
    std::string user, address;
    if (session) {
        user.assign(session->user, strnlen(session->user, sizeof session->user - 1));
        address.assign(session->address, strnlen(session->address, sizeof session->address - 1));
        origin.user = user.c_str();
        origin.address = address.c_str();
    }
    const LOG_EVENT_RECORD record = event_record(level, message, origin);
    return naslog_event_add(&record);
}
