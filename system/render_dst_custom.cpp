#include "system/render_dst_custom.h"

#include "support/c_api.h"
#include "support/text.h"

#include <cstdlib>
#include <fmt/core.h>

namespace ostra {
namespace {

constexpr const char *month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

/// The number in `width` characters from `at`, as atoi reads it; 0 beyond the end.
int number_at(std::string_view time, size_t at, size_t width) {
    return at < time.size() ? leading_int(time.substr(at, width)) : 0;
}

/// MMDDhhmm
std::string_view time_in_year(std::string_view time) { return time.size() > 4 ? time.substr(4, 8) : ""; }

std::string save_text(int minutes) {
    const int64_t magnitude = std::abs(int64_t{minutes});
    return fmt::format("{}{}:{:02}", minutes < 0 ? '-' : ' ', magnitude / 60, magnitude % 60);
}

std::string zone_line(const std::string &path, int position) {
    // In hundredths of an hour; the sign is written apart, or an offset such as -0:30 would lose it.
    const int64_t magnitude = std::abs(int64_t{position});
    return fmt::format("Zone {} {}{}:{:02}:00 CusRule CUS\n", path, position < 0 ? "-" : "", magnitude / 100,
                       magnitude % 100 * 60 / 100);
}

} // namespace

int year_of(std::string_view time) { return number_at(time, 0, 4); }

const char *month_of(std::string_view time) {
    const int month = number_at(time, 4, 2);
    return month >= 1 && month <= 12 ? month_names[month - 1] : nullptr;
}

int day_of(std::string_view time) {
    const int day = number_at(time, 6, 2);
    return day >= 1 && day <= 31 ? day : -1;
}

std::string hour_and_minute_of(std::string_view time) {
    return fmt::format("{}:{:02}", number_at(time, 8, 2), number_at(time, 10, 2));
}

std::optional<std::string> render_rule_lines(const DST_CUSTOM_ENTRY &period) {
    // A text that fills its field has no known end, and what it says cannot be known either.
    const auto from_text = record_text(period.from), to_text = record_text(period.to),
               offset = record_text(period.offset);
    if (!from_text || !to_text || !offset)
        return std::nullopt;
    const std::string_view from = *from_text, to = *to_text;
    const char *from_month = month_of(from), *to_month = month_of(to);
    if (!from_month || !to_month)
        return std::nullopt;
    const int from_year = year_of(from), to_year = year_of(to);
    // A period that begins late in one year and ends early in the next is written as two rules, one a
    // year, so that zic switches daylight saving on once and off once.
    const bool over_new_year = to_year > from_year && time_in_year(to) < time_in_year(from);
    return fmt::format("Rule CusRule {} {} - {} {} {} {} -\nRule CusRule {} {} - {} {} {} 0 -\n", from_year,
                       over_new_year ? to_year - 1 : to_year, from_month, day_of(from),
                       hour_and_minute_of(from), save_text(leading_int(*offset)),
                       over_new_year ? from_year + 1 : from_year, to_year, to_month, day_of(to),
                       hour_and_minute_of(to));
}

std::string render_customised_zone(const CustomisedZone &zone) {
    std::string text;
    for (const DST_CUSTOM_ENTRY &period : zone.periods)
        text += render_rule_lines(period).value_or("");
    return text + zone_line(zone.path, zone.position);
}

} // namespace ostra
