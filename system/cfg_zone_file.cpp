#include <ostra/system/zone_file.h>

#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"
#include "support/thread.h"
#include "system/calendar.h"
#include "system/digit_fields.h"
#include "system/zone_files.h"

#include <algorithm>
#include <cstring>
#include <fmt/core.h>
#include <span>

using namespace ostra;

static_assert(sizeof(TZ_TYPE_INFO) == 8);
static_assert(sizeof(DST_YEAR_SLOT) == 40);

unsigned char exception_dst_info = 0;
int64_t exception_trans_time = 0;
int gTimeZoneCount = 0;

namespace {

constexpr int first_year = 1900;
constexpr int year_slots = 141;
constexpr size_t header_size = 44;
constexpr size_t type_record_size = 6;
constexpr size_t leap_record_size = 8;
constexpr uint32_t most_types = 256;
/// The UTC offsets that a sound file may give, within a day and a bit, so that their shifts fit an int.
constexpr int32_t lowest_offset = -89999, highest_offset = 93599;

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

// The version 1 block of a zone file.
struct ZoneFile {
    uint32_t leap_count = 0;
    std::vector<int32_t> times;
    std::vector<unsigned char> types;
    std::vector<TZ_TYPE_INFO> records;
};

uint32_t big_endian(const unsigned char *bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | uint32_t{bytes[3]};
}

std::optional<ZoneFile> parse_zone_file(std::span<const unsigned char> data) {
    if (data.size() < header_size || std::memcmp(data.data(), "TZif", 4) != 0)
        return std::nullopt;
    const unsigned char *counts = data.data() + 20;
    const uint64_t utc_count = big_endian(counts), std_count = big_endian(counts + 4),
                   leap_count = big_endian(counts + 8), time_count = big_endian(counts + 12),
                   type_count = big_endian(counts + 16), char_count = big_endian(counts + 20);
    const uint64_t needed = header_size + time_count * 5 + type_count * type_record_size + char_count +
                            leap_count * leap_record_size + std_count + utc_count;
    if (data.size() < needed || type_count == 0 || type_count > most_types)
        return std::nullopt;

    ZoneFile file{.leap_count = static_cast<uint32_t>(leap_count)};
    const unsigned char *at = data.data() + header_size;
    for (uint64_t i = 0; i < time_count; ++i, at += 4)
        file.times.push_back(static_cast<int32_t>(big_endian(at)));
    file.types.assign(at, at + time_count);
    at += time_count;
    for (uint64_t i = 0; i < type_count; ++i, at += type_record_size)
        file.records.push_back({static_cast<int>(big_endian(at)), at[4], at[5]});
    if (std::ranges::any_of(file.types, [&](unsigned char type) { return type >= type_count; }) ||
        std::ranges::any_of(file.records, [](const TZ_TYPE_INFO &record) {
            return record.gmtoff < lowest_offset || record.gmtoff > highest_offset;
        }))
        return std::nullopt;
    return file;
}

std::optional<ZoneFile> read_zone_file(ZString path) {
    const auto text = read_file(path);
    if (!text)
        return std::nullopt;
    return parse_zone_file({reinterpret_cast<const unsigned char *>(text->data()), text->size()});
}

/// The clock time just before a switch: a switch forward at 02:00 shows as 02:00, not 03:00.
struct tm time_before_switch(time_t t) {
    struct tm before = local_time(t - 1);
    if (++before.tm_sec < 60)
        return before;
    before.tm_sec = 0;
    if (++before.tm_min < 60)
        return before;
    before.tm_min = 0;
    if (++before.tm_hour < 24)
        return before;
    const struct tm after = local_time(t);
    before.tm_hour = 0;
    before.tm_mday = after.tm_mday;
    before.tm_mon = after.tm_mon;
    before.tm_year = after.tm_year;
    before.tm_wday = after.tm_wday;
    before.tm_yday = after.tm_yday;
    return before;
}

struct Period {
    struct tm start;
    struct tm end;
    int save;
};

/// The daylight-saving period in force at `now`, or the next one.
std::optional<Period> current_period(const ZoneFile &file, time_t now) {
    const auto &times = file.times;
    const auto later = std::ranges::find_if(times, [&](int32_t t) { return t >= 0 && t >= now; });
    if (later == times.end())
        return std::nullopt;
    size_t i = std::max<ptrdiff_t>(later - times.begin() - 1, 0);
    if (!file.records[file.types[i]].isdst)
        ++i;
    if (i + 1 >= times.size())
        return std::nullopt;
    const int save = file.records[file.types[i]].gmtoff - file.records[file.types[i + 1]].gmtoff;
    return Period{time_before_switch(times[i]), local_time(time_t{times[i + 1]} + save), save};
}

std::string digit_time(const struct tm &t) {
    return fmt::format("{}{:02}{:02}{:02}{:02}00", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                       t.tm_min);
}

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
    put_switch(end_slot, !southern, base + Get_time_t(period.to) - minutes * 60, next(type));
}

} // namespace

int Get_Daylight_Saving_Status(const unsigned char *data, unsigned len, struct tm *start, struct tm *end,
                               int *save) {
    if (!data)
        return -1;
    const auto file = parse_zone_file({data, len});
    const auto period = file ? current_period(*file, time(nullptr)) : std::nullopt;
    if (!period)
        return -1;
    store(start, period->start);
    store(end, period->end);
    store(save, period->save);
    return 0;
}

int Get_Recently_DST_Info(char *start, char *end, int *minutes) {
    const auto text = read_file(live_zone_file);
    if (!text)
        return -1;
    struct tm from {
    }, to{};
    int save = 0;
    if (Get_Daylight_Saving_Status(reinterpret_cast<const unsigned char *>(text->data()),
                                   static_cast<unsigned>(std::min<size_t>(text->size(), UINT32_MAX)), &from,
                                   &to, &save) != 0)
        return -1;
    // The callers' buffers hold the 14 digits and a NUL.
    for (const auto &[out, when] : {std::pair{start, &from}, {end, &to}})
        if (out) {
            const std::string digits = digit_time(*when);
            std::memcpy(out, digits.c_str(), digits.size() + 1);
        }
    store(minutes, save / 60);
    return 0;
}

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

time_t Get_time_t(const char *time) {
    const auto fields = digit_fields(or_empty(time), std::array{4, 2, 2, 2, 2});
    if (!fields)
        return -1;
    const auto [year, month, day, hour, minute] = *fields;
    struct tm local {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_isdst = 0;
    return mktime(&local);
}
