#include <ostra/system/zone_file.h>

#include "support/c_api.h"
#include "support/text.h"
#include "support/thread.h"
#include "system/zone_file_format.h"
#include "system/zone_files.h"

#include <algorithm>
#include <cstring>
#include <utility>

// The per-year tables of a zone's transitions, built from its compiled zone file, with the customised
// periods merged in.

using namespace ostra;

static_assert(sizeof(DST_YEAR_SLOT) == 40);

unsigned char exception_dst_info = 0;
int64_t exception_trans_time = 0;
int gTimeZoneCount = 0;

namespace {

constexpr int first_year = 1900;
constexpr int year_slots = 141;

/// Zones whose file has a third transition in one year, which would shift the type numbers of the years
/// after it: the year (since 1900) and the number of the transition that is set aside.
struct ExceptionYear {
    std::string_view zone;
    int year;
    uint32_t transition;
};
constexpr ExceptionYear exception_years[] = {
    {"Asia/Yakutsk", 92, 26}, {"Europe/Amsterdam", 37, 44},   {"Europe/Paris", 44, 56},
    {"Asia/Israel", 48, 13},  {"Asia/Yekaterinburg", 92, 26}, {"Asia/Vladivostok", 92, 26},
    {"Asia/Tehran", 78, 5},
};

constexpr std::string_view southern_zones[] = {
    "Australia/Melbourne",  "Australia/Adelaide",     "Australia/Hobart", "America/Santiago",
    "America/Buenos_Aires", "Atlantic/South_Georgia", "America/Brasilia", "Pacific/Auckland",
};

/// The year tables of the scans of this process, which each scan replaces. Of them only the numbering of
/// the customised shifts is read back, by later scans.
struct ScanState {
    DST_YEAR_SLOT local_slots[year_slots];
    TZ_TYPE_INFO local_types[most_types];
    uint32_t local_type_count;
    DST_YEAR_SLOT original_slots[year_slots];
    uint32_t leap_count;
    TZ_TYPE_INFO last_daylight_type;
    TZ_TYPE_INFO last_standard_type;
    int offsets_numbered;
    int customised_transitions;
};
constinit ScanState scans{};
struct ScanTag {};

/// The slot of the UTC year of a time; nothing outside the table.
std::optional<size_t> slot_of_year(int year) {
    if (year < first_year || year >= first_year + year_slots)
        return std::nullopt;
    return static_cast<size_t>(year - first_year);
}

std::optional<size_t> slot_of(int32_t t) {
    const time_t time = t;
    struct tm utc {};
    gmtime_r(&time, &utc);
    return slot_of_year(utc.tm_year + 1900);
}

const ExceptionYear *exception_of(std::string_view zone) {
    const auto found = std::ranges::find(exception_years, zone, &ExceptionYear::zone);
    return found == std::end(exception_years) ? nullptr : found;
}

/// Keeps a time as the four big-endian bytes that a zone file holds, at the start of the field.
void store_time(uint64_t &field, int64_t t) {
    const auto value = static_cast<uint32_t>(t);
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
        static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    field = 0;
    std::memcpy(&field, bytes, sizeof bytes);
}

enum class Scan { local, original };

/// Puts each transition time into the slot of its year: the first two of a year are kept.
void place_times(DST_YEAR_SLOT (&slots)[year_slots], const ZoneFile &file, Scan scan,
                 const ExceptionYear *exception) {
    for (size_t i = 0; i < file.times.size(); ++i) {
        const auto slot_number = slot_of(file.times[i]);
        if (!slot_number)
            continue;
        DST_YEAR_SLOT &slot = slots[*slot_number];
        if (scan == Scan::local)
            ++slot.transitions;
        if (!slot.has_first_time) {
            store_time(slot.first_time, file.times[i]);
            slot.has_first_time = 1;
        } else if (!slot.has_second_time) {
            store_time(slot.second_time, file.times[i]);
            slot.has_second_time = 1;
        } else if (exception && static_cast<int>(*slot_number) == exception->year) {
            exception_trans_time = file.times[i];
        }
    }
}

/// Hands the type numbers out to the slots in order, one cursor moving forward over the years.
class TypeCursor {
public:
    explicit TypeCursor(DST_YEAR_SLOT (&slots)[year_slots]) : slots_{slots} {}

    /// The slot that takes the next type number; nothing once the cursor has passed the last year.
    DST_YEAR_SLOT *next_slot() {
        while (at_ < year_slots && !slots_[at_].has_first_time)
            ++at_;
        return at_ < year_slots ? &slots_[at_] : nullptr;
    }

    void give(unsigned char type) {
        DST_YEAR_SLOT *slot = next_slot();
        if (!slot)
            return;
        if (!slot->has_first_type) {
            slot->first_type = type;
            slot->has_first_type = 1;
            if (!slot->has_second_time)
                ++at_;
        } else {
            slot->second_type = type;
            ++at_;
        }
    }

private:
    DST_YEAR_SLOT (&slots_)[year_slots];
    size_t at_ = 0;
};

/// A year with exactly three transitions gives its third type number to nobody.
void place_local_types(const ZoneFile &file) {
    TypeCursor cursor{scans.local_slots};
    bool visited = false, skip_next = false;
    for (const unsigned char type : file.types) {
        if (std::exchange(skip_next, false))
            continue;
        if (const DST_YEAR_SLOT *slot = cursor.next_slot(); slot && slot->transitions == 3) {
            skip_next = visited;
            visited = !visited;
        }
        cursor.give(type);
    }
}

void place_original_types(const ZoneFile &file, const ExceptionYear *exception, int &second_last, int &last) {
    TypeCursor cursor{scans.original_slots};
    const size_t count = file.types.size();
    for (size_t i = 0; i < count; ++i) {
        const unsigned char type = file.types[i];
        if (i + 2 == count)
            second_last = type;
        if (i + 1 == count)
            last = type;
        if (exception && i == exception->transition) {
            exception_dst_info = type;
            continue;
        }
        cursor.give(type);
    }
}

void number_used_offsets(const ZoneFile &file) {
    for (DST_OFFSET_SLOT &row : new_offset_list)
        if (row.used == 1)
            row.value = static_cast<int>(file.records.size()) + 2 * scans.offsets_numbered++;
}

std::optional<int> type_number_of(int minutes) {
    const auto row = offset_row(minutes);
    return row ? std::optional{new_offset_list[*row].value} : std::nullopt;
}

/// Puts a switch of a customised period in the first or second place of a year.
void put_switch(DST_YEAR_SLOT &slot, bool second, int64_t t, std::optional<int> type) {
    slot.has_first_type = 1;
    (second ? slot.has_second_time : slot.has_first_time) = 1;
    store_time(second ? slot.second_time : slot.first_time, t);
    if (type)
        (second ? slot.second_type : slot.first_type) = static_cast<unsigned char>(*type);
}

/// In the south a period begins in the second place of its year and ends in the first of the next.
void merge_period(const DST_CUSTOM_ENTRY &period, bool southern) {
    const auto slot_number = slot_of_year(Get_year(period.from));
    if (!slot_number || (southern && *slot_number + 1 >= year_slots))
        return;
    const int64_t base = int64_t{scans.leap_count} - scans.last_standard_type.gmtoff;
    const int minutes = leading_int(field_text(period.offset));
    const auto type = type_number_of(minutes);
    const auto next = [](std::optional<int> number) {
        return number ? std::optional{*number + 1} : std::nullopt;
    };
    DST_YEAR_SLOT &slot = scans.original_slots[*slot_number];
    DST_YEAR_SLOT &end_slot = southern ? scans.original_slots[*slot_number + 1] : slot;
    put_switch(slot, southern, base + Get_time_t(period.from), type);
    put_switch(end_slot, !southern, base + Get_time_t(period.to) - int64_t{minutes} * 60, next(type));
}

} // namespace

int Scan_Localtime_Info(const char *path) {
    const auto file = path ? read_zone_file(path) : std::nullopt;
    if (!file)
        return -1;
    const ProcessLock<ScanTag> lock;
    std::ranges::fill(scans.local_slots, DST_YEAR_SLOT{});
    place_times(scans.local_slots, *file, Scan::local, nullptr);
    place_local_types(*file);
    std::ranges::copy(file->records, scans.local_types);
    scans.local_type_count = static_cast<uint32_t>(file->records.size());
    return 0;
}

int Scan_Original_TZfile(const char *zone) {
    if (!is_zone_path(zone))
        return -1;
    const auto file = read_zone_file(compiled_zone(zone));
    if (!file)
        return -1;
    const ExceptionYear *exception = exception_of(zone);
    const ProcessLock<ScanTag> lock;
    std::ranges::fill(scans.original_slots, DST_YEAR_SLOT{});
    scans.leap_count = file->leap_count;
    scans.last_daylight_type = scans.last_standard_type = TZ_TYPE_INFO{};
    place_times(scans.original_slots, *file, Scan::original, exception);
    int second_last = -1, last = -1;
    place_original_types(*file, exception, second_last, last);
    for (int type = 0; type < std::ssize(file->records); ++type)
        if (type == second_last || type == last)
            (file->records[type].isdst ? scans.last_daylight_type : scans.last_standard_type) =
                file->records[type];
    number_used_offsets(*file);
    return 0;
}

int Scan_Customized_DST_Table(const char *zone) {
    const bool southern = Is_Southern_Hemisphere(zone);
    const std::vector<DST_CUSTOM_ENTRY> periods = customised_periods();
    const ProcessLock<ScanTag> lock;
    for (const DST_CUSTOM_ENTRY &period : periods)
        merge_period(period, southern);
    int count = 0;
    for (const DST_YEAR_SLOT &slot : scans.original_slots)
        count += slot.has_first_time ? 1 + (slot.has_second_time != 0) : 0;
    scans.customised_transitions = count;
    return 0;
}

int Is_Southern_Hemisphere(const char *zone) {
    return zone && std::ranges::find(southern_zones, std::string_view{zone}) != std::end(southern_zones);
}
