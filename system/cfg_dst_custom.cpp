#include <ostra/system/dst_custom.h>

#include "core/ini_file.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"
#include "support/thread.h"
#include "system/zone_files.h"

#include <algorithm>
#include <cstdlib>
#include <fmt/core.h>
#include <ostra/system/time_zone.h>
#include <strings.h>

using namespace ostra;

static_assert(sizeof(DST_CUSTOM_ENTRY) == 771);

DST_OFFSET_SLOT new_offset_list[7] = {{0, 60}, {0, 45}, {0, 30}, {0, 0}, {0, -30}, {0, -45}, {0, -60}};

namespace {

constexpr int offset_rows[] = {60, 45, 30, 0, -30, -45, -60};
/// Far more than an administrator sets; a larger count is a damaged store.
constexpr int most_periods = 10000;
constexpr char rule_source[] = "/tmp/tzsrc.data";
constexpr const char *month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct PeriodListTag {};

/// The list that the last Get_Customized_DST_Table read, which the zone-file scanner reads too.
struct PeriodList {
    DST_CUSTOM_ENTRY *entries = nullptr;
    int count = 0;
};
constinit PeriodList period_list;

void replace_period_list(DST_CUSTOM_ENTRY *entries, int count) {
    const ProcessLock<PeriodListTag> lock;
    std::free(period_list.entries);
    period_list = {entries, count};
}

/// The number in `width` characters from `at`, as atoi reads it; 0 beyond the end.
int number_at(std::string_view time, size_t at, size_t width) {
    return at < time.size() ? leading_int(time.substr(at, width)) : 0;
}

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

/// MMDDhhmm
std::string_view time_in_year(std::string_view time) { return time.size() > 4 ? time.substr(4, 8) : ""; }

void mark_offset_row(int minutes) {
    if (const auto row = offset_row(minutes))
        new_offset_list[*row].used = 1;
}

std::string save_text(int minutes) {
    const int64_t magnitude = std::abs(int64_t{minutes});
    return fmt::format("{}{}:{:02}", minutes < 0 ? '-' : ' ', magnitude / 60, magnitude % 60);
}

std::string rule_lines(const DST_CUSTOM_ENTRY &entry, const char *from_month, const char *to_month) {
    const std::string_view from = field_text(entry.from), to = field_text(entry.to);
    const int from_year = year_of(from), to_year = year_of(to);
    // A period that begins late in one year and ends early in the next is written as two rules, one a
    // year, so that zic switches daylight saving on once and off once.
    const bool over_new_year = to_year > from_year && time_in_year(to) < time_in_year(from);
    return fmt::format("Rule CusRule {} {} - {} {} {} {} -\nRule CusRule {} {} - {} {} {} 0 -\n", from_year,
                       over_new_year ? to_year - 1 : to_year, from_month, day_of(from),
                       hour_and_minute_of(from), save_text(leading_int(field_text(entry.offset))),
                       over_new_year ? from_year + 1 : from_year, to_year, to_month, day_of(to),
                       hour_and_minute_of(to));
}

std::string zone_line(const char *path) {
    // In hundredths of an hour; the sign is written apart, or an offset such as -0:30 would lose it.
    const int offset = Get_Timezone_Position(path);
    const int64_t magnitude = std::abs(int64_t{offset});
    return fmt::format("Zone {} {}{}:{:02}:00 CusRule CUS\n", path, offset < 0 ? "-" : "", magnitude / 100,
                       magnitude % 100 * 60 / 100);
}

/// Writes the zic source of the zone with the periods.
bool write_rule_source(Fd file, const char *path) {
    FILE *source = fdopen(file.get(), "w");
    if (!source)
        return false;
    file.release();
    for (const DST_CUSTOM_ENTRY &period : customised_periods())
        Generate_TZ_Rule(source, &period);
    const std::string zone = zone_line(path);
    const bool written = fputs(zone.c_str(), source) >= 0 && fflush(source) == 0 && !ferror(source);
    return fclose(source) == 0 && written;
}

} // namespace

std::optional<size_t> ostra::offset_row(int minutes) {
    const auto found = std::ranges::find(offset_rows, minutes);
    return found == std::end(offset_rows) ? std::nullopt
                                          : std::optional{size_t(found - std::begin(offset_rows))};
}

std::vector<DST_CUSTOM_ENTRY> ostra::customised_periods() {
    const ProcessLock<PeriodListTag> lock;
    return {period_list.entries, period_list.entries + period_list.count};
}

int Get_Customized_DST_Table() {
    const IniFile store{period_store};
    const int count = std::max(period_count.get(store), 0);
    if (count > most_periods)
        return -1;
    DST_CUSTOM_ENTRY *entries = allocate<DST_CUSTOM_ENTRY>(std::max(count, 1));
    if (!entries)
        return -1;
    for (int i = 0; i < count; ++i) {
        const std::string section = fmt::format("DST_List{}", i + 1);
        copy_text(entries[i].from, store.get(section, "From", "@"));
        copy_text(entries[i].to, store.get(section, "To", "@"));
        copy_text(entries[i].offset, store.get(section, "Offset", "@"));
        mark_offset_row(leading_int(field_text(entries[i].offset)));
    }
    std::sort(entries, entries + count,
              [](const DST_CUSTOM_ENTRY &a, const DST_CUSTOM_ENTRY &b) { return compare_from(&a, &b) < 0; });
    replace_period_list(entries, count);
    return 0;
}

int compare_from(const DST_CUSTOM_ENTRY *a, const DST_CUSTOM_ENTRY *b) {
    if (!a || !b)
        return (a != nullptr) - (b != nullptr);
    return strncasecmp(a->from, b->from, sizeof a->from);
}

int Get_year(const char *time) { return time ? year_of(time) : -1; }
const char *Get_Month_String(const char *time) { return time ? month_of(time) : nullptr; }
int Get_Day(const char *time) { return time ? day_of(time) : -1; }

char *Get_Hour_Min_String(const char *time, char *out, int size) {
    copy_text(out, size, hour_and_minute_of(or_empty(time)));
    return out;
}

int Generate_TZ_Rule(FILE *fp, const DST_CUSTOM_ENTRY *entry) {
    if (!fp || !entry)
        return -1;
    const char *from_month = month_of(field_text(entry->from)), *to_month = month_of(field_text(entry->to));
    if (!from_month || !to_month)
        return -1;
    const std::string lines = rule_lines(*entry, from_month, to_month);
    return fputs(lines.c_str(), fp) >= 0 ? 0 : -1;
}

int Use_Customized_DST(const char *path) {
    if (!is_zone_path(path) || Get_Customized_DST_Table() != 0)
        return -1;
    // The source file is also the lock of the compilation, so it is only ever removed by its creator.
    Fd created = open_fd(rule_source, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    if (!created)
        return -ESRCH;
    const bool compiled = write_rule_source(std::move(created), path) &&
                          Command{zic, rule_source}.run().succeeded() && install_compiled_zone(path);
    // A source that cannot be removed keeps later compilations out (-ESRCH), which tells of it.
    (void)remove_file(rule_source);
    return compiled ? 0 : -1;
}
