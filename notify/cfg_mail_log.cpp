#include <ostra/notify/mail_log.h>

#include "support/c_api.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/replace_file.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unistd.h>

using namespace ostra;

static_assert(sizeof(ALERT_MAIL_RECORD) == 336 && offsetof(ALERT_MAIL_RECORD, second) == 50 &&
              offsetof(ALERT_MAIL_RECORD, third) == 306);

namespace {

constexpr char log_file[] = "/etc/logs/mailog";
constexpr char lock_file[] = "/etc/logs/mailog.LCK";
constexpr size_t count_size = sizeof(int32_t);
constexpr size_t record_size = sizeof(ALERT_MAIL_RECORD);
constexpr int lock_attempts = 4;

enum LockResult { taken = -1, not_taken = 0 };

/// Holds the log for a scope.
class QueueLock {
public:
    QueueLock() : held_{lock_queue() == taken} {}
    ~QueueLock() {
        if (held_)
            unlock_queue();
    }
    QueueLock(const QueueLock &) = delete;
    QueueLock &operator=(const QueueLock &) = delete;
    explicit operator bool() const { return held_; }

private:
    bool held_;
};

std::string count_bytes(int32_t count) { return {reinterpret_cast<const char *>(&count), count_size}; }

int32_t count_in(std::string_view log) {
    int32_t count = 0;
    std::memcpy(&count, log.data(), count_size);
    return count;
}

/// How many whole records follow the count.
int64_t records_in(std::string_view log) {
    return static_cast<int64_t>((log.size() - count_size) / record_size);
}

} // namespace

int lock_queue() {
    for (int attempt = 1; attempt <= lock_attempts; ++attempt) {
        if (const Fd lock = open_fd(lock_file, O_RDWR | O_CREAT | O_EXCL, 0444))
            return taken;
        if (attempt > 1)
            sleep(1);
    }
    return not_taken;
}

int unlock_queue() { return unlink(lock_file); }

int Send_Alert_Mail_To_Queue(const char *first, const char *second, const char *third) {
    const QueueLock lock;
    if (!lock)
        return -1;
    const Fd log = open_fd(log_file, O_RDWR | O_CREAT, 0644);
    struct stat info {};
    if (!log || fstat(log.get(), &info) != 0)
        return -1;
    // An empty log holds no records; a count that the records do not bear out is damage, not to be added to.
    int32_t count = 0;
    if (info.st_size > 0 && pread(log.get(), &count, count_size, 0) != static_cast<ssize_t>(count_size))
        return -1;
    const off_t end = static_cast<off_t>(count_size + static_cast<uint64_t>(count) * record_size);
    if (count < 0 || count == INT32_MAX || (info.st_size > 0 && end > info.st_size))
        return -1;

    ALERT_MAIL_RECORD record{};
    copy_text(record.first, or_empty(first));
    copy_text(record.second, or_empty(second));
    copy_text(record.third, or_empty(third));
    // The record goes first, so that a count never names a record that is not there; what follows the counted
    // records is an append that did not finish.
    const int32_t raised = count + 1;
    if (pwrite(log.get(), &record, record_size, end) == static_cast<ssize_t>(record_size) &&
        pwrite(log.get(), &raised, count_size, 0) == static_cast<ssize_t>(count_size) &&
        ftruncate(log.get(), end + static_cast<off_t>(record_size)) == 0)
        return 0;
    // What went in is taken back; the old count still names only the old records.
    [[maybe_unused]] const bool restored =
        pwrite(log.get(), &count, count_size, 0) == static_cast<ssize_t>(count_size) &&
        ftruncate(log.get(), info.st_size) == 0;
    return -1;
}

int Read_Alert_Mail_From_Queue(void *buffer, int count) {
    if (count < 0 || (count > 0 && !buffer))
        return -1;
    const QueueLock lock;
    if (!lock)
        return -1;
    const auto log = read_file(log_file);
    if (!log)
        return -1;
    // A log without its count cannot be read, and would never become readable.
    if (log->size() < count_size) {
        static_cast<void>(remove_file(log_file));
        return -1;
    }
    const int32_t stored = count_in(*log);
    if (count == 0 || stored < 0)
        return stored < 0 ? -1 : stored;
    const int64_t taken_records = std::min<int64_t>(count, stored);
    if (records_in(*log) < taken_records)
        return -1;
    const size_t taken_bytes = static_cast<size_t>(taken_records) * record_size;
    const std::string_view rest = std::string_view{*log}.substr(count_size + taken_bytes);
    const std::string left = count_bytes(static_cast<int32_t>(stored - taken_records)) +
                             std::string{count > stored ? std::string_view{} : rest};
    if (!replace_file(log_file, left))
        return -1;
    std::memcpy(buffer, log->data() + count_size, taken_bytes);
    return 0;
}
