#include <ostra/system.h>

#include "system/render_dst_custom.h"
#include "tests/rig/test.h"
#include "tests/system/zone_sources.h"

#include <cstring>

namespace {

constexpr char store[] = "/etc/config/DST_Customized.conf";

DST_CUSTOM_ENTRY period(const char *from, const char *to, const char *offset) {
    DST_CUSTOM_ENTRY entry{};
    strcpy(entry.from, from);
    strcpy(entry.to, to);
    strcpy(entry.offset, offset);
    return entry;
}

/// What Generate_TZ_Rule writes, or "<refused>".
std::string rules_of(const DST_CUSTOM_ENTRY &entry) {
    char *text = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&text, &size);
    const int result = Generate_TZ_Rule(stream, &entry);
    fclose(stream);
    std::string written{text, size};
    free(text);
    return result == 0 ? written : written.empty() ? "<refused>" : "<refused after writing>";
}

void store_periods(const std::vector<DST_CUSTOM_ENTRY> &periods) {
    rig::set("DST_Customized_Info", "Total DST Customized list", std::to_string(periods.size()), store);
    for (size_t i = 0; i < periods.size(); ++i) {
        const std::string section = "DST_List" + std::to_string(i + 1);
        rig::set(section, "From", periods[i].from, store);
        rig::set(section, "To", periods[i].to, store);
        rig::set(section, "Offset", periods[i].offset, store);
    }
}

} // namespace

TEST(CustomisedDaylightSaving, PeriodsBecomeRuleLines) {
    for (const auto &[entry, expected] : std::initializer_list<std::pair<DST_CUSTOM_ENTRY, std::string>>{
             {period("202403310200", "202410270300", "60"),
              "Rule CusRule 2024 2024 - Mar 31 2:00  1:00 -\nRule CusRule 2024 2024 - Oct 27 3:00 0 -\n"},
             {period("202403311230", "202410270300", "-45"),
              "Rule CusRule 2024 2024 - Mar 31 12:30 -0:45 -\nRule CusRule 2024 2024 - Oct 27 3:00 0 -\n"},
             {period("202403310200", "202410270300", "0"),
              "Rule CusRule 2024 2024 - Mar 31 2:00  0:00 -\nRule CusRule 2024 2024 - Oct 27 3:00 0 -\n"},
             {period("202403310200", "202410270300", "90"),
              "Rule CusRule 2024 2024 - Mar 31 2:00  1:30 -\nRule CusRule 2024 2024 - Oct 27 3:00 0 -\n"},
             {period("202410060200", "202504060300", "60"),
              "Rule CusRule 2024 2024 - Oct 6 2:00  1:00 -\nRule CusRule 2025 2025 - Apr 6 3:00 0 -\n"},
             {period("202403310200", "202510270300", "60"),
              "Rule CusRule 2024 2025 - Mar 31 2:00  1:00 -\nRule CusRule 2024 2025 - Oct 27 3:00 0 -\n"},
             {period("202403320200", "202410270300", "60"),
              "Rule CusRule 2024 2024 - Mar -1 2:00  1:00 -\nRule CusRule 2024 2024 - Oct 27 3:00 0 -\n"},
             {period("202403310200", "202410270300", "-2147483648"),
              "Rule CusRule 2024 2024 - Mar 31 2:00 -35791394:08 -\nRule CusRule 2024 2024 - Oct 27 3:00 0 "
              "-\n"},
             {period("202413310200", "202410270300", "60"), "<refused>"},
             {period("202403310200", "2024", "60"), "<refused>"},
             {period("@", "@", "@"), "<refused>"},
         })
        EXPECT_EQ(rules_of(entry), expected) << entry.from << " " << entry.to;

    const DST_CUSTOM_ENTRY entry = period("202403310200", "202410270300", "60");
    EXPECT_EQ(Generate_TZ_Rule(nullptr, &entry), -1);
    // A text that fills its field to the end, digits and all, is refused.
    using TextField = char(DST_CUSTOM_ENTRY::*)[sizeof entry.from];
    for (const TextField text : {&DST_CUSTOM_ENTRY::from, &DST_CUSTOM_ENTRY::to, &DST_CUSTOM_ENTRY::offset}) {
        DST_CUSTOM_ENTRY unended = entry;
        char *field = unended.*text;
        const size_t length = std::strlen(field);
        std::memset(field + length, '0', sizeof entry.from - length);
        EXPECT_EQ(rules_of(unended), "<refused>");
    }
}

TEST(CustomisedDaylightSaving, TheSourceHasTheRulesOfEveryReadablePeriodAndTheZoneLine) {
    const DST_CUSTOM_ENTRY spring = period("202403310200", "202410270300", "60"),
                           broken = period("202413310200", "202410270300", "60");
    const std::string spring_rules =
        "Rule CusRule 2024 2024 - Mar 31 2:00  1:00 -\nRule CusRule 2024 2024 - Oct 27 3:00 0 -\n";
    for (const auto &[zone, expected] : std::initializer_list<std::pair<ostra::CustomisedZone, std::string>>{
             {{"Europe/Paris", 100, {spring}}, spring_rules + "Zone Europe/Paris 1:00:00 CusRule CUS\n"},
             {{"Asia/Kathmandu", 575, {broken, spring}},
              spring_rules + "Zone Asia/Kathmandu 5:45:00 CusRule CUS\n"},
             {{"America/St_Johns", -350, {}}, "Zone America/St_Johns -3:30:00 CusRule CUS\n"},
             {{"Atlantic/Azores", -50, {broken}}, "Zone Atlantic/Azores -0:30:00 CusRule CUS\n"},
         })
        EXPECT_EQ(ostra::render_customised_zone(zone), expected) << zone.path;
}

TEST(CustomisedDaylightSaving, TimesAreTakenApart) {
    EXPECT_EQ(Get_year("202403310200"), 2024);
    EXPECT_STREQ(Get_Month_String("202412310200"), "Dec");
    EXPECT_EQ(Get_Month_String("202400310200"), nullptr);
    EXPECT_EQ(Get_Month_String("2024"), nullptr);
    EXPECT_EQ(Get_Day("202403310200"), 31);
    EXPECT_EQ(Get_Day("202403000200"), -1);
    char out[8];
    EXPECT_STREQ(Get_Hour_Min_String("202403310905", out, sizeof out), "9:05");
    EXPECT_STREQ(Get_Hour_Min_String("202403312359", out, 3), "23");
    EXPECT_EQ(Get_year(nullptr), -1);
    EXPECT_EQ(Get_Day(nullptr), -1);
    EXPECT_EQ(Get_Month_String(nullptr), nullptr);

    const DST_CUSTOM_ENTRY early = period("202403310200", "", ""), late = period("202503310200", "", "");
    EXPECT_LT(compare_from(&early, &late), 0);
    EXPECT_GT(compare_from(&late, &early), 0);
    EXPECT_EQ(compare_from(&early, &early), 0);
    EXPECT_EQ(compare_from(nullptr, nullptr), 0);
    EXPECT_LT(compare_from(nullptr, &early), 0);
}

TEST(CustomisedDaylightSaving, StoredPeriodsAreWrittenInOrderWithTheZoneLine) {
    rig::stand_in("/usr/sbin/zic", {.script = "cp \"$1\" /tmp/seen_source"});
    store_periods(
        {period("202503300200", "202510260300", "90"), period("202403310200", "202410270300", "60")});
    rig::put("/usr/share/zoneinfo/America/St_Johns", "compiled");
    const int before = new_offset_list[0].used + new_offset_list[3].used;
    EXPECT_EQ(before, 0);

    EXPECT_EQ(Use_Customized_DST("America/St_Johns"), 0);
    EXPECT_EQ(rig::content("/tmp/seen_source"), "Rule CusRule 2024 2024 - Mar 31 2:00  1:00 -\n"
                                                "Rule CusRule 2024 2024 - Oct 27 3:00 0 -\n"
                                                "Rule CusRule 2025 2025 - Mar 30 2:00  1:30 -\n"
                                                "Rule CusRule 2025 2025 - Oct 26 3:00 0 -\n"
                                                "Zone America/St_Johns -3:30:00 CusRule CUS\n");
    EXPECT_EQ(rig::content("/etc/config/localtime"), "compiled");
    EXPECT_FALSE(rig::present("/tmp/tzsrc.data"));
    EXPECT_COMMANDS("/usr/sbin/zic /tmp/tzsrc.data");
    EXPECT_EQ(new_offset_list[0].used, 1);
    for (int row = 1; row < 7; ++row)
        EXPECT_EQ(new_offset_list[row].used, 0) << row;
    EXPECT_EQ(new_offset_list[0].value, 60);

    rig::put("/usr/share/zoneinfo/Mars/Olympus", "compiled");
    EXPECT_EQ(Use_Customized_DST("Mars/Olympus"), 0);
    EXPECT_HAS(rig::content("/tmp/seen_source"), "Zone Mars/Olympus 0:00:00 CusRule CUS\n");

    // Behind Greenwich by less than an hour.
    rig::put("/etc/tzlist", "count=1\nlistName=Lisbon (old)\ntzPath=Europe/Lisbon\ntzName=LMT0:30\n"
                            "offset=-50\nlistValue=1\n");
    rig::put("/usr/share/zoneinfo/Europe/Lisbon", "compiled");
    EXPECT_EQ(Use_Customized_DST("Europe/Lisbon"), 0);
    EXPECT_HAS(rig::content("/tmp/seen_source"), "Zone Europe/Lisbon -0:30:00 CusRule CUS\n");
}

TEST(CustomisedDaylightSaving, CompilationFailuresAreReported) {
    store_periods({period("202403310200", "202410270300", "60")});
    rig::stand_in("/usr/sbin/zic", {.status = 1});
    EXPECT_EQ(Use_Customized_DST("Europe/Paris"), -1);
    EXPECT_FALSE(rig::present("/tmp/tzsrc.data"));
    EXPECT_FALSE(rig::present("/etc/config/localtime"));

    rig::stand_in("/usr/sbin/zic");
    rig::erase("/usr/share/zoneinfo/Europe/Paris");
    EXPECT_EQ(Use_Customized_DST("Europe/Paris"), -1);

    rig::put("/tmp/tzsrc.data", "another compilation's");
    EXPECT_EQ(Use_Customized_DST("Europe/Paris"), -ESRCH);
    EXPECT_EQ(rig::content("/tmp/tzsrc.data"), "another compilation's");
    rig::commands();

    for (const char *path : {"Europe/Paris x", "Europe/\"Paris", "Europe/Paris\t", "Europe/Paris\f2:00",
                             "Europe/Paris\v-", "../Paris", "Europe/Paris#", "/etc/x"})
        EXPECT_EQ(Use_Customized_DST(path), -1) << path;
    EXPECT_COMMANDS();
}

TEST(CustomisedDaylightSaving, RealZicCompilesAPeriodOverNewYear) {
    store_periods({period("202410060200", "202504060300", "60")});
    rig::set("System", "Enable Daylight Saving Time", "TRUE");
    rig::set("System", "Enable Customized DST", "TRUE");
    EXPECT_EQ(Modify_ZoneInfo_By_DST_Settings("Australia/Melbourne"), 0);
    EXPECT_EQ(zones::switches("/etc/config/localtime", "2024,2027"),
              (rig::Lines{"Sun Oct  6 03:00:00 2024 CUS isdst=1 gmtoff=39600",
                          "Sun Apr  6 02:00:00 2025 CUS isdst=0 gmtoff=36000"}));

    store_periods(
        {period("202503300200", "202510260300", "60"), period("202403310200", "202410270300", "30")});
    EXPECT_EQ(Modify_ZoneInfo_By_DST_Settings("Europe/Paris"), 0);
    EXPECT_EQ(zones::switches("/etc/config/localtime", "2024,2027"),
              (rig::Lines{"Sun Mar 31 02:30:00 2024 CUS isdst=1 gmtoff=5400",
                          "Sun Oct 27 02:30:00 2024 CUS isdst=0 gmtoff=3600",
                          "Sun Mar 30 03:00:00 2025 CUS isdst=1 gmtoff=7200",
                          "Sun Oct 26 02:00:00 2025 CUS isdst=0 gmtoff=3600"}));
}
