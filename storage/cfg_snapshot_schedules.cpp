/*
 * Builds linked lists of snapshot schedules and of snapsync jobs from the numbers that the
 * platform enumerates and the settings in two configuration files. Both getters turn a number into
 * a section name, read status and time there and append an entry. The caller owns the returned
 * list and gives it back to Snapshot_Free_Schedule, which frees either kind.
 */
#include <ostra/storage/snapshot_schedules.h>

#include "core/setting.h"
#include "support/c_api.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <fmt/core.h>
#include <ostra/platform/snapshots.h>
#include <ostra/platform/volumes.h>
#include <utility>
#include <vector>

using namespace ostra;

// The C interface hands these structures out as they are, so a change of layout must stop the
// build.
static_assert(offsetof(SNAPSHOT_SCHEDULE, status) == 68 && offsetof(SNAPSHOT_SCHEDULE, next_run) == 72 &&
              offsetof(SNAPSHOT_SCHEDULE, next) == 80 && sizeof(SNAPSHOT_SCHEDULE) == 88);

namespace {

constexpr char schedules_file[] = "/etc/config/snapshot.conf";
constexpr char snapsync_jobs_file[] = "/etc/config/zsnapsync/zsnapsyncJob.conf";

constexpr Number source_volume = Key{"", "source_lv_id", schedules_file}.as_number(0);
constexpr Number schedule_status = Key{"", "status", schedules_file}.as_number(3);
constexpr Text schedule_time = Key{"", "ScheduleTime", schedules_file}.as_text("0");

constexpr int most_schedules = 1600;

/// Appends entries at the end of a list.
class ListBuilder {
public:
    ~ListBuilder() { Snapshot_Free_Schedule(head_); }

    /// False when there is no memory for the entry.
    bool append(std::string_view name, int status, const std::string &time) {
        auto *entry = static_cast<SNAPSHOT_SCHEDULE *>(std::calloc(1, sizeof(SNAPSHOT_SCHEDULE)));
        if (!entry)
            return false;
        copy_text(entry->name, name);
        entry->status = status;
        entry->next_run = std::strtoll(time.c_str(), nullptr, 10);
        *tail_ = entry;
        // tail_ is the address of the link to fill next, head_ at first and then the last entry's
        // next, so the first entry needs no case of its own.
        tail_ = &entry->next;
        return true;
    }
    // Must be the last call, as tail_ still points into the list that was handed over.
    SNAPSHOT_SCHEDULE *release() { return std::exchange(head_, nullptr); }

private:
    SNAPSHOT_SCHEDULE *head_ = nullptr;
    SNAPSHOT_SCHEDULE **tail_ = &head_;
};

/// The numbers that the platform gives, in its order.
std::vector<int> numbers_from(int (*enumerate)(int *, int, int, int)) {
    std::vector<int> numbers(most_schedules);
    // A negative result leaves no numbers, and one above the capacity is cut to what the buffer
    // holds.
    numbers.resize(
        static_cast<size_t>(std::clamp(enumerate(numbers.data(), most_schedules, 0, 0), 0, most_schedules)));
    return numbers;
}

/// A schedule's name from its volume, or nothing when the volume is not known.
std::optional<std::string> schedule_name(int volume) {
    char name[257] = "";
    int first = 0, second = 0;
    if (NAS_LV_Get_Name(volume, name, sizeof name) != 0 || NAS_LV_Get_ID(volume, &first, &second) != 0)
        return std::nullopt;
    // With name vol and first 3 this gives vol//3 when second is 7, and vol/3/ when it is 0.
    return second != 0 ? fmt::format("{}//{}", name, first) : fmt::format("{}/{}/", name, first);
}

} // namespace

extern "C" {

SNAPSHOT_SCHEDULE *Snapshot_Get_Schedules(void) {
    ListBuilder list;
    for (const int number : numbers_from(Snapshot_Enumerate_Schedule)) {
        const std::string section = fmt::format("Schedule{}", number);
        const int volume = source_volume.in(section).get();
        const auto name = volume > 0 ? schedule_name(volume) : std::nullopt;
        // A schedule without a name is skipped, while a failed append ends the loop and the
        // entries made so far are still returned.
        if (name && !list.append(*name, schedule_status.in(section).get(), schedule_time.in(section).get()))
            break;
    }
    return list.release();
}

SNAPSHOT_SCHEDULE *Snapsync_Get_Schedules(void) {
    ListBuilder list;
    for (const int number : numbers_from(Snapsync_Job_Enumerate)) {
        const std::string section = fmt::format("Job{}", number);
        if (!list.append(section, schedule_status.in_file(snapsync_jobs_file).in(section).get(),
                         schedule_time.in_file(snapsync_jobs_file).in(section).get()))
            break;
    }
    return list.release();
}

void Snapshot_Free_Schedule(SNAPSHOT_SCHEDULE *list) {
    // The next pointer is read before its node is freed.
    while (list)
        std::free(std::exchange(list, list->next));
}

} // extern "C"
