/*
 * Lists the numbered sections of two configuration files and journals requests that pair a logical
 * volume with a LUN. Both listing calls run through enumerate_sections, which hands collect_number
 * to the section walk and passes the state between calls as the cookie. Numbers come back in file
 * order, neither sorted nor checked for duplicates.
 */
#include <ostra/platform/snapshots.h>

#include "platform/facts.h"

#include <charconv>
#include <ostra/platform/ini.h>
#include <string_view>

using namespace ostra::platform;

namespace {

constexpr char schedules_file[] = "/etc/config/snapshot.conf";
constexpr char snapsync_jobs_file[] = "/etc/config/zsnapsync/zsnapsyncJob.conf";

/// The numbers of a file's sections named by a word and a number ("Schedule3"), in file order.
struct NumberedSections {
    std::string_view word;
    int *numbers;
    int max;
    int count = 0;
};

int collect_number(const char *name, void *cookie) {
    auto &found = *static_cast<NumberedSections *>(cookie);
    const std::string_view section{name};
    if (!section.starts_with(found.word))
        return 0;
    const std::string_view digits = section.substr(found.word.size());
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The number must fill the rest of the name: "Schedule12" gives 12, while "Schedule",
    // "Schedule3b" and a number too large for int are skipped.
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size())
        return 0;
    // Counting goes on past a full or null array; enumerate_sections caps the result, so six
    // matches with a max of 4 store four numbers and return 4.
    if (found.numbers && found.count < found.max)
        found.numbers[found.count] = number;
    ++found.count;
    return 0;
}

int enumerate_sections(const char *path, std::string_view word, int *numbers, int max) {
    NumberedSections found{word, numbers, max};
    Conf_Enum_Section(path, collect_number, &found);
    return found.count < max ? found.count : max;
}

} // namespace

int Snapshot_Add_FBLUN(int logical_volume, int lun) { return journal(__func__, {logical_volume, lun}); }

int Snapshot_Delete_FBLUN(int logical_volume, int lun) { return journal(__func__, {logical_volume, lun}); }

int Snapshot_Enumerate_Schedule(int *schedules, int max, int, int) {
    return enumerate_sections(schedules_file, "Schedule", schedules, max);
}

int Snapsync_Job_Enumerate(int *jobs, int max, int, int) {
    return enumerate_sections(snapsync_jobs_file, "Job", jobs, max);
}
