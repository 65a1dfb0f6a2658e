#include <ostra/system/time_zone.h>

#include "core/keys/main_conf.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/text.h"
#include "system/zone_files.h"

#include <algorithm>
#include <cstdlib>

using namespace ostra;

static_assert(sizeof(TIME_ZONE_INFO) == 40);

namespace {

constexpr TIME_ZONE_INFO zone(const char *name, const char *path, int offset, const char *tz) {
    return {const_cast<char *>(name), const_cast<char *>(path), offset, const_cast<char *>(tz), 0};
}

} // namespace

const TIME_ZONE_INFO zStaticTimezone[64] = {
    zone("(GMT-12:00) Eniwetok,Kwajalein", "Pacific/Kwajalein", -1200, "MHT12"),
    zone("(GMT-11:00) MidwayIsland,Samoa", "Pacific/Midway", -1100, "SST11"),
    zone("(GMT-10:00) Hawaii", "Pacific/Honolulu", -1000, "HST10"),
    zone("(GMT-09:00) Alaska", "America/Anchorage", -900, "AKST9AKDT8"),
    zone("(GMT-08:00) Pacific Time(US & Canada); Tijuana", "America/Tijuana", -800, "PST8PDT7"),
    zone("(GMT-07:00) Arizona", "America/Phoenix", -700, "MST7"),
    zone("(GMT-07:00) Mountain Time(US & Canada)", "US/Mountain", -700, "MST7MDT6"),
    zone("(GMT-06:00) Central Time(US & Canada)", "US/Central", -600, "CST6"),
    zone("(GMT-06:00) Mexico City, Tegucigalpa", "America/Mexico_City", -600, "CST6CDT5"),
    zone("(GMT-06:00) Saskatchewan", "America/Regina", -600, "CST6"),
    zone("(GMT-05:00) Bogota, Lima, Quito", "America/Bogota", -500, "COT5"),
    zone("(GMT-05:00) Eastern Time(US & Canada)", "US/Eastern", -500, "EST5EDT4"),
    zone("(GMT-05:00) Indiana(East)", "US/East-Indiana", -500, "EST5"),
    zone("(GMT-04:00) Atlantic Time(Canada)", "Canada/Atlantic", -400, "AST4ADT3"),
    zone("(GMT-04:30) Caracas, La Paz", "America/Caracas", -400, "VET4"),
    zone("(GMT-04:00) Santiago", "America/Santiago", -400, "CLST3CLT4,M3.2.0/00:00:00,M10.2.0/00:00:00"),
    zone("(GMT-03:30) Newfoundland", "America/St_Johns", -350, "NST3:30NDT2:30"),
    zone("(GMT-03:00) Brasilia", "America/Brasilia", -300, "BRST2BRT3,M2.3.0/00:00:00,M10.2.0/00:00:00"),
    zone("(GMT-03:00) Buenos Aires, Georgetown", "America/Buenos_Aires", -300,
         "ARST3ART4,M3.1.0/00:00:00,M10.1.0/00:00:00"),
    zone("(GMT-02:00) Mid-Atlantic", "Atlantic/South_Georgia", -200, "GST2"),
    zone("(GMT-01:00) Azores, Cape Verde Is.", "Atlantic/Azores", -100, "AZOT1AZOST0"),
    zone("(GMT) Casablanca, Monrovia", "Africa/Casablanca", 0, "WET0"),
    zone("(GMT) Greenwich Mean Time : Dublin, Edinburgh, Lisbon, London", "Europe/London", 0, "GMT0IST-1"),
    zone("(GMT+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna", "Europe/Amsterdam", 100,
         "CET-1CEST-2"),
    zone("(GMT+01:00) Belgrade, Bratislava, Budapest, Ljubljana, Prague", "Europe/Belgrade", 100,
         "CET-1CEST-2"),
    zone("(GMT+01:00) Brussels, Copenhagen, Madrid, Paris", "Europe/Paris", 100, "CET-1CEST-2"),
    zone("(GMT+01:00) Sarajevo, Skopje, Warsaw, Zagreb", "Europe/Sarajevo", 100, "CET-1CEST-2"),
    zone("(GMT+02:00) Athens, Istanbul, Vilnius", "Europe/Athens", 200, "EET-2EEST-3"),
    zone("(GMT+02:00) Bucharest", "Europe/Bucharest", 200, "EET-2"),
    zone("(GMT+02:00) Cairo", "Africa/Cairo", 200, "EET-2EEST-3,M4.5.5/00:00:00,M9.5.4/23:00:00"),
    zone("(GMT+02:00) Harare, Pretoria", "Africa/Harare", 200, "CAT-2"),
    zone("(GMT+02:00) Helsinki, Riga, Sofia, Tallinn", "Europe/Helsinki", 200, "EET-2EEST-3"),
    zone("(GMT+02:00) Israel", "Asia/Israel", 200, "IST-2IDT-3,M3.5.5/01:00:00,273/01:00:00"),
    zone("(GMT+03:00) Baghdad, Kuwait, Riyadh", "Asia/Baghdad", 300, "ADT-3"),
    zone("(GMT+03:00) Nairobi", "Africa/Nairobi", 300, "EAT-3"),
    zone("(GMT+03:00) Minsk", "Europe/Minsk", 300, "FET-3"),
    zone("(GMT+03:30) Tehran", "Asia/Tehran", 350, "IRT-3:30IRST-4:30,79/00:00:00,265/00:00:00"),
    zone("(GMT+04:00) Abu Dhabi, Muscat", "Asia/Muscat", 400, "GST-4"),
    zone("(GMT+04:00) Baku, Tbilisi", "Asia/Baku", 400, "GET-4GEST-5"),
    zone("(GMT+04:00) Moscow, St. Petersburg, Volgograd", "Europe/Moscow", 400, "MSK-4"),
    zone("(GMT+04:30) Kabul", "Asia/Kabul", 450, "AFT-4:30"),
    zone("(GMT+05:00) Islamabad, Karachi, Tashkent", "Asia/Karachi", 500, "PKT-5"),
    zone("(GMT+05:30) Bombay, Calcutta, Madras, New Delhi", "Asia/Calcutta", 550, "IST-5:30"),
    zone("(GMT+05:30) Colombo", "Asia/Colombo", 550, "LKT-5:30"),
    zone("(GMT+06:00) Almaty, Dhaka", "Asia/Almaty", 600, "ALMT-6ALMST-7"),
    zone("(GMT+06:00) Yekaterinburg", "Asia/Yekaterinburg", 600, "YEKT-6"),
    zone("(GMT+07:00) Bangkok, Hanoi, Jakarta", "Asia/Bangkok", 700, "ICT-7"),
    zone("(GMT+08:00) Beijing, Chongqing, Hong Kong, Urumqi", "Asia/Hong_Kong", 800, "HKT-8"),
    zone("(GMT+08:00) Perth", "Australia/Perth", 800, "WST-8,M10.5.0/2,M3.5.0/3"),
    zone("(GMT+08:00) Singapore", "Asia/Singapore", 800, "SGT-8"),
    zone("(GMT+08:00) Taipei", "Asia/Taipei", 800, "CST-8"),
    zone("(GMT+09:00) Osaka, Sapporo, Tokyo", "Asia/Tokyo", 900, "JST-9"),
    zone("(GMT+09:00) Seoul", "Asia/Seoul", 900, "KST-9"),
    zone("(GMT+09:30) Adelaide", "Australia/Adelaide", 950, "CST-9:30"),
    zone("(GMT+09:30) Darwin", "Australia/Darwin", 950, "CST-9:30CDT,M10.1.0/2,M4.1.0/3"),
    zone("(GMT+10:00) Brisbane", "Australia/Brisbane", 1000, "EST-10"),
    zone("(GMT+10:00) Canberra, Melbourne, Sydney", "Australia/Melbourne", 1000,
         "EST-10EDT,M10.1.0/2,M4.1.0/3"),
    zone("(GMT+10:00) Guam, Port Moresby", "Pacific/Guam", 1000, "GST-10"),
    zone("(GMT+10:00) Hobart", "Australia/Hobart", 1000, "EST-10EDT,M10.1.0/2,M4.1.0/3"),
    zone("(GMT+10:00) Yakutsk", "Asia/Yakutsk", 1000, "YAKT-10"),
    zone("(GMT+11:00) Vladivostok, Solomon Is., New Caledonia", "Asia/Vladivostok", 1100, "VLAT-11"),
    zone("(GMT+12:00) Auckland, Wellington", "Pacific/Auckland", 1200,
         "NZDT-13NZST-12,M3.3.0/02:00:00,M10.1.0/02:00:00"),
    zone("(GMT+12:00) Fiji, Kamchatka, Marshall Is.", "Pacific/Fiji", 1200,
         "FJST-13FJT-12,M2.5.0/02:00:00,M11.1.0/02:00:00"),
    zone("(GMT+12:00) Magadan", "Asia/Magadan", 1200, "MAGT-12"),
};

const int ZoneDiff[63] = {-720, -660, -600, -540, -480, -420, -420, -360, -360, -360, -300, -300, -300,
                          -240, -240, -240, -210, -180, -180, -120, -60,  0,    0,    60,   60,   60,
                          60,   120,  120,  120,  120,  120,  120,  180,  180,  180,  210,  240,  240,
                          270,  300,  300,  330,  360,  360,  420,  480,  480,  480,  480,  540,  540,
                          540,  570,  570,  600,  600,  600,  600,  600,  660,  720,  720};

namespace {

constexpr Text configured_zone{"System", "Time Zone", "US/Eastern"};
constexpr Switch daylight_saving = keys::daylight_saving.as_switch(Default::on, OnWhen::not_false);

constexpr char zone_list_file[] = "/etc/tzlist";
constexpr const char *tz_files[] = {"/etc/TZ", "/etc/config/TZ"};
constexpr int greenwich_row = 22;
constexpr int not_listed = -6;

/// fgets with a buffer of 1,024 bytes: a longer line is read as several.
constexpr size_t longest_line = 1023;

struct Zone {
    std::string name;
    std::string path;
    int offset;
    std::string tz;
    int value;
};
using Zones = std::vector<Zone>;

Zones built_in_zones() {
    Zones zones;
    for (int row = 0; const TIME_ZONE_INFO &entry : zStaticTimezone)
        zones.push_back({entry.name, entry.path, entry.offset, entry.tz, row++});
    return zones;
}

std::vector<std::string_view> lines_as_read(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t line_feed = text.find('\n');
        const size_t end = std::min(line_feed == text.npos ? text.size() : line_feed + 1, longest_line);
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return lines;
}

/// The value of a line that begins with `key`, without its line feed.
std::optional<std::string_view> value_of(std::string_view line, std::string_view key) {
    if (!line.starts_with(key))
        return std::nullopt;
    line.remove_prefix(key.size());
    return line.ends_with('\n') ? line.substr(0, line.size() - 1) : line;
}

/// The zones of the list file; nothing when it is damaged.
std::optional<Zones> parse_zone_list(std::string_view text) {
    const auto lines = lines_as_read(text);
    const auto count = lines.empty() ? std::nullopt : value_of(lines.front(), "count=");
    if (!count || leading_int(*count) < 1)
        return std::nullopt;

    constexpr std::string_view keys[] = {"listName=", "tzPath=", "tzName=", "offset=", "listValue="};
    const size_t wanted = static_cast<size_t>(leading_int(*count));
    Zones zones;
    size_t at = 1;
    while (zones.size() < wanted && at < lines.size()) {
        std::string_view values[std::size(keys)];
        size_t found = 0;
        for (; found < std::size(keys) && at < lines.size(); ++found, ++at) {
            const auto value = value_of(lines[at], keys[found]);
            if (!value)
                break;
            values[found] = *value;
        }
        if (found == 0)
            break;
        if (found < std::size(keys))
            return std::nullopt;
        zones.push_back({std::string{values[0]}, std::string{values[1]}, leading_int(values[3]),
                         std::string{values[2]}, leading_int(values[4])});
    }
    return zones;
}

Zones zone_list() {
    if (!exists(zone_list_file))
        if (!Command{"/sbin/user_cmd", "--apps_tz_list"}.run().succeeded())
            return built_in_zones();
    const auto text = read_file(zone_list_file);
    auto zones = text ? parse_zone_list(*text) : std::nullopt;
    return zones ? std::move(*zones) : built_in_zones();
}

const Zone *find_zone(const Zones &zones, auto matches) {
    const auto found = std::ranges::find_if(zones, matches);
    return found == zones.end() ? nullptr : &*found;
}

const Zone *zone_with_path(const Zones &zones, std::string_view path) {
    return find_zone(zones, [&](const Zone &zone) { return zone.path == path; });
}

void free_texts(TIME_ZONE_INFO &entry) {
    std::free(entry.name);
    std::free(entry.path);
    std::free(entry.tz);
}

bool copy_out(const Zone &zone, TIME_ZONE_INFO &entry) {
    entry = {malloc_copy(zone.name), malloc_copy(zone.path), zone.offset, malloc_copy(zone.tz), zone.value};
    return entry.name && entry.path && entry.tz;
}

Status copy_to_live_zone() { return copy_file(configured_zone_file, live_zone_file); }

/// Writes both TZ files, also when the first fails; false when either failed.
bool write_tz_string(const Zone &zone) {
    bool written = true;
    for (const char *file : tz_files)
        written = static_cast<bool>(replace_file(file, zone.tz + "\n")) && written;
    return written;
}

bool write_hardware_clock() { return Command{"/sbin/hwclock", "--systohc"}.run().succeeded(); }

} // namespace

int Init_Time_Zone_List(TIME_ZONE_INFO **list) {
    if (!list)
        return 0;
    *list = nullptr;
    const Zones zones = zone_list();
    TIME_ZONE_INFO *entries = allocate<TIME_ZONE_INFO>(std::max<size_t>(zones.size(), 1));
    if (!entries)
        return 0;
    for (size_t i = 0; i < zones.size(); ++i)
        if (!copy_out(zones[i], entries[i])) {
            Free_Time_Zone_List(entries, static_cast<int>(i + 1));
            return 0;
        }
    *list = entries;
    return static_cast<int>(zones.size());
}

int Free_Time_Zone_List(TIME_ZONE_INFO *list, int count) {
    if (list)
        for (int i = 0; i < count; ++i)
            free_texts(list[i]);
    std::free(list);
    return 0;
}

int Get_System_Time_Zone(char *name, int size) {
    if (!name || size <= 0)
        return -1;
    const Zones zones = zone_list();
    if (const Zone *zone = zone_with_path(zones, configured_zone.get())) {
        copy_text(name, size, zone->name);
        return 0;
    }
    copy_text(name, size, zStaticTimezone[greenwich_row].name);
    return not_listed;
}

int Get_System_Time_Zone_Offset(int *hours) {
    const Zones zones = zone_list();
    const Zone *zone = zone_with_path(zones, configured_zone.get());
    if (!hours || !zone)
        return -1;
    *hours = zone->offset / 100;
    return 0;
}

int Get_Timezone_Position(const char *path) {
    const Zones zones = zone_list();
    const Zone *zone = zone_with_path(zones, or_empty(path));
    return zone ? zone->offset : 0;
}

int Is_Day_Light_Saving_Time_Enabled() { return daylight_saving.get(); }
int Enable_Day_Light_Saving_Time(int on) { return daylight_saving.set(on); }

int Set_System_Time_Zone(const char *display_name) {
    int result = 0;
    const Zones zones = zone_list();
    if (const Zone *zone =
            find_zone(zones, [&](const Zone &z) { return z.name == or_empty(display_name); })) {
        configured_zone.set(zone->path);
        if (Modify_ZoneInfo_By_DST_Settings(zone->path.c_str()) != 0 || !copy_to_live_zone())
            result = -1;
        if (!write_tz_string(*zone))
            result = -1;
    } else {
        result = -1;
    }
    if (!write_hardware_clock())
        result = -1;
    Command{"/etc/init.d/timechange_notify.sh", "after"}.detach();
    return result;
}

int Set_System_Time_Zone_By_Value(int list_value, char *name, int size) {
    if (name && size > 0)
        name[0] = '\0';
    const Zones zones = zone_list();
    if (zones.empty())
        return -1;
    const Zone *zone = find_zone(zones, [&](const Zone &z) { return z.value == list_value; });
    if (!zone)
        return 0;
    configured_zone.set(zone->path);
    if (Modify_ZoneInfo_By_DST_Settings(zone->path.c_str()) != 0)
        return -1;
    const bool copied = static_cast<bool>(copy_to_live_zone());
    const bool tz_written = write_tz_string(*zone);
    if (!write_hardware_clock() || !copied || !tz_written)
        return -1;
    if (name && size > 0)
        copy_text(name, size, zone->name);
    return 1;
}
