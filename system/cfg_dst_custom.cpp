#include <ostra/system/dst_custom.h>

#include "core/ini_file.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"
#include "support/thread.h"
#include "system/render_dst_custom.h"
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

void mark_offset_row(int minutes) {
    if (const auto row = offset_row(minutes))
        new_offset_list[*row].used = 1;
}

/// Writes the zic source of the zone with the periods into the file that was made for it.
bool write_rule_source(Fd file, const char *path) {
    const CustomisedZone zone{
        .path = path, .position = Get_Timezone_Position(path), .periods = customised_periods()};
    return static_cast<bool>(write_all(file.get(), render_customised_zone(zone)));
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
    const auto lines = render_rule_lines(*entry);
    return lines && fputs(lines->c_str(), fp) >= 0 ? 0 : -1;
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
