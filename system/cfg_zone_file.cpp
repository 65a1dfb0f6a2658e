#include <ostra/system/zone_file.h>

#include "support/c_api.h"
#include "support/calendar.h"
#include "support/digit_fields.h"
#include "support/file.h"
#include "system/zone_file_format.h"
#include "system/zone_files.h"

#include <algorithm>
#include <cstring>
#include <fmt/core.h>
#include <span>

using namespace ostra;

static_assert(sizeof(TZ_TYPE_INFO) == 8);

namespace {

constexpr size_t header_size = 44;
constexpr size_t type_record_size = 6;
constexpr size_t leap_record_size = 8;
/// The UTC offsets that a sound file may give, within a day and a bit, so that their shifts fit an int.
constexpr int32_t lowest_offset = -89999, highest_offset = 93599;

uint32_t big_endian(const unsigned char *bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | uint32_t{bytes[3]};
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

} // namespace

std::optional<ZoneFile> ostra::parse_zone_file(std::span<const unsigned char> data) {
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

std::optional<ZoneFile> ostra::read_zone_file(ZString path) {
    const auto text = read_file(path);
    if (!text)
        return std::nullopt;
    return parse_zone_file({reinterpret_cast<const unsigned char *>(text->data()), text->size()});
}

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
    constexpr long digit_time_size = 15;
    for (const auto &[out, when] : {std::pair{start, &from}, {end, &to}})
        if (out)
            copy_text(out, digit_time_size, digit_time(*when));
    store(minutes, save / 60);
    return 0;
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
