/*
 * Checks how the library reads summer time from compiled zone files and how it numbers the offsets
 * of user-defined periods. Real zones are compared with dates known from zdump, while damaged
 * files are built byte by byte with zone_file. The results depend on the process's time zone and
 * on the current time, so the period tests set both before they call the library. The scan
 * functions leave their results in global variables, which keep their values from one call to the
 * next.
 */
#include <ostra/system.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"
#include "tests/system/zone_sources.h"

#include <cstring>

namespace {

// Without tzset the C library could go on using the zone it loaded before. The name may also be a
// path, as with /etc/localtime below.
void in_zone(const std::string &zone) {
    setenv("TZ", zone.c_str(), 1);
    tzset();
}

// Reads the fields as UTC whatever in_zone has set. The default hour, noon, keeps a bare date well
// away from a switch in the night.
time_t utc(int year, int month, int day, int hour = 12) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    return timegm(&t);
}

// The buffer is far larger than the 19 characters of a normal date, so that even nonsense values
// in the fields fit.
std::string digits(const struct tm &t) {
    char text[96];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
             t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

// Zone files store numbers with the highest byte first: 0x01020304 becomes 01 02 03 04.
void put_be(std::string &out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>(value >> shift);
}

struct Type {
    int gmtoff;
    bool isdst;
};

/// A version 1 zone file.
std::string zone_file(const std::vector<int32_t> &times, const std::vector<unsigned char> &types,
                      const std::vector<Type> &records, uint32_t time_count_field = UINT32_MAX) {
    std::string file = "TZif";
    // The version byte and the reserved bytes are all zero. With the 4 letters before them they
    // take 20 bytes, and six counts of 4 bytes complete the header of 44.
    file.append(16, '\0');
    // The fourth count is the number of transitions. A caller can pass a false one here to build a
    // header that does not match its data; UINT32_MAX stands for the true number.
    for (uint32_t count :
         {0u, 0u, 0u, time_count_field == UINT32_MAX ? uint32_t(times.size()) : time_count_field,
          uint32_t(records.size()), 4u})
        put_be(file, count);
    // The order is fixed by the format: all times, then one type number for each, then the type
    // records, then the abbreviations.
    for (int32_t t : times)
        put_be(file, static_cast<uint32_t>(t));
    for (unsigned char type : types)
        file += static_cast<char>(type);
    for (const Type &record : records) {
        put_be(file, static_cast<uint32_t>(record.gmtoff));
        file += static_cast<char>(record.isdst);
        file += '\0';
    }
    // Length 4 takes in the null byte of "XYZ", in line with the last count in the header.
    return file.append("XYZ", 4);
}

int status_of(const std::string &file, struct tm *start = nullptr, struct tm *end = nullptr,
              int *save = nullptr) {
    return Get_Daylight_Saving_Status(reinterpret_cast<const unsigned char *>(file.data()),
                                      static_cast<unsigned>(file.size()), start, end, save);
}

/// The type number of a transition, read from the file.
unsigned char type_of_transition(const std::string &file, uint32_t transition) {
    // Each byte is made unsigned before it is shifted; a plain char from 0x80 up could be negative
    // and would spoil the higher bytes.
    const auto count = [&](int at) {
        return uint32_t(uint8_t(file[at])) << 24 | uint32_t(uint8_t(file[at + 1])) << 16 |
               uint32_t(uint8_t(file[at + 2])) << 8 | uint8_t(file[at + 3]);
    };
    // The number of transitions is at byte 32, and the type numbers follow the times. With 2
    // transitions they begin at 44 + 8 = 52. Transitions count from 0.
    return static_cast<unsigned char>(file[44 + count(32) * 4 + transition]);
}

uint32_t type_count_of(const std::string &file) {
    return uint32_t(uint8_t(file[36])) << 24 | uint32_t(uint8_t(file[37])) << 16 |
           uint32_t(uint8_t(file[38])) << 8 | uint8_t(file[39]);
}

} // namespace

// The period that is running counts, or else the next one: from December 2024 that is 2025.
// Midnight UTC on 31 March is an hour before the Paris switch, and the period of Melbourne crosses
// the new year. Both ends are given as the clock showed them just before the switch, so Paris
// starts at 02:00 and ends at 03:00.
TEST(DaylightSavingPeriod, AgreesWithZdumpOnRealZones) {
    struct Case {
        const char *zone;
        time_t now;
        const char *start, *end;
    };
    for (const Case &c : {
             Case{"Europe/Paris", utc(2024, 7, 1), "2024-03-31 02:00:00", "2024-10-27 03:00:00"},
             Case{"Europe/Paris", utc(2024, 12, 1), "2025-03-30 02:00:00", "2025-10-26 03:00:00"},
             Case{"Europe/Paris", utc(2024, 3, 31, 0), "2024-03-31 02:00:00", "2024-10-27 03:00:00"},
             Case{"Australia/Melbourne", utc(2025, 1, 15), "2024-10-06 02:00:00", "2025-04-06 03:00:00"},
             Case{"America/New_York", utc(2024, 5, 1), "2024-03-10 02:00:00", "2024-11-03 02:00:00"},
         }) {
        in_zone(c.zone);
        rig::stop_clock(c.now);
        const std::string file = rig::content(std::string{"/usr/share/zoneinfo/"} + c.zone);
        struct tm start {
        }, end{};
        int save = 0;
        ASSERT_EQ(status_of(file, &start, &end, &save), 0) << c.zone;
        EXPECT_EQ(digits(start), c.start) << c.zone;
        EXPECT_EQ(digits(end), c.end) << c.zone;
        EXPECT_EQ(save, 3600);
        // Each of the three outputs may be null when only the status is wanted.
        EXPECT_EQ(status_of(file), 0);
    }
    // zdump puts the spring switch of Paris in 2024 at 01:00 UT.
    EXPECT_HAS(rig::shell("zdump -v -c 2024,2025 Europe/Paris").output,
               "Sun Mar 31 01:00:00 2024 UT = Sun Mar 31 03:00:00 2024 CEST isdst=1");
}

// The zone comes from /etc/localtime, although TZ names Paris from the start: the call fails while
// that file is absent, and again for Tokyo, which has no summer time. A failure leaves the outputs
// as they were. The saving is given in minutes here, where the function above gives seconds.
TEST(DaylightSavingPeriod, IsWrittenForTheConfiguredZone) {
    in_zone("Europe/Paris");
    rig::stop_clock(utc(2024, 7, 1));
    char start[16] = "untouched", end[16] = "untouched";
    int minutes = 0;
    EXPECT_EQ(Get_Recently_DST_Info(start, end, &minutes), -1);

    rig::put("/etc/localtime", rig::content("/usr/share/zoneinfo/Asia/Tokyo"));
    EXPECT_EQ(Get_Recently_DST_Info(start, end, &minutes), -1);
    EXPECT_STREQ(start, "untouched");
    EXPECT_EQ(minutes, 0);

    rig::put("/etc/localtime", rig::content("/usr/share/zoneinfo/Europe/Paris"));
    EXPECT_EQ(Get_Recently_DST_Info(start, end, &minutes), 0);
    EXPECT_STREQ(start, "20240331020000");
    EXPECT_STREQ(end, "20241027030000");
    EXPECT_EQ(minutes, 60);
    EXPECT_EQ(Get_Recently_DST_Info(nullptr, nullptr, nullptr), 0);
}

// The zone is one hour ahead of UTC, so the switch at local midnight on 31 March happens at 23:00
// UTC on the 30th. The date and the weekday (0, Sunday) must be those of the local day.
TEST(DaylightSavingPeriod, SwitchAtMidnightShowsTheSwitchDate) {
    zones::put_source("Test/Midnight", "Rule\tM\t2020\tmax\t-\tMar\tlastSun\t0:00\t1:00\tS\n"
                                       "Rule\tM\t2020\tmax\t-\tOct\tlastSun\t1:00\t0\t-\n"
                                       "Zone\tTest/Midnight\t1:00\tM\tT%sT\n");
    ASSERT_EQ(rig::shell("zic /etc/zoneinfo.src/Test/Midnight").status, 0);
    in_zone("Test/Midnight");
    rig::stop_clock(utc(2024, 6, 1));
    struct tm start {};
    ASSERT_EQ(status_of(rig::content("/usr/share/zoneinfo/Test/Midnight"), &start), 0);
    EXPECT_EQ(digits(start), "2024-03-31 00:00:00");
    EXPECT_EQ(start.tm_wday, 0);
}

TEST(DaylightSavingPeriod, EndsAtTheLastTransition) {
    rig::set("System", "Enable Customized DST", "TRUE");
    rig::set("DST_Customized_Info", "Total DST Customized list", "1", "/etc/config/DST_Customized.conf");
    rig::set("DST_List1", "From", "202406010200", "/etc/config/DST_Customized.conf");
    rig::set("DST_List1", "To", "202409010300", "/etc/config/DST_Customized.conf");
    rig::set("DST_List1", "Offset", "60", "/etc/config/DST_Customized.conf");
    // The changed zone is written to /etc/config/localtime; the test copies it to where
    // Get_Recently_DST_Info looks for it.
    ASSERT_EQ(Modify_ZoneInfo_By_DST_Settings("Europe/Paris"), 0);
    rig::put("/etc/localtime", rig::content("/etc/config/localtime"));
    in_zone("/etc/localtime");
    rig::stop_clock(utc(2024, 7, 1));
    char start[16], end[16];
    int minutes = 0;
    EXPECT_EQ(Get_Recently_DST_Info(start, end, &minutes), 0);
    EXPECT_STREQ(start, "20240601020000");
    EXPECT_STREQ(end, "20240901030000");
    EXPECT_EQ(minutes, 60);

    // After the last transition in the file there is no period left to report, and the old one
    // must not be repeated.
    rig::stop_clock(utc(2024, 10, 1));
    EXPECT_EQ(Get_Recently_DST_Info(start, end, &minutes), -1);
}

TEST(DaylightSavingPeriod, DamagedFilesAreRefused) {
    in_zone("UTC");
    const time_t now = utc(2024, 7, 1);
    rig::stop_clock(now);
    // Summer time began 1000 seconds ago and ends in 1000. The records are 3600 and 7200 seconds
    // ahead of UTC, so the saving is 3600.
    const std::vector<int32_t> times{int32_t(now - 1000), int32_t(now + 1000)};
    const std::vector<Type> records{{3600, false}, {7200, true}};
    const std::string sound = zone_file(times, {1, 0}, records);
    int save = 0;
    EXPECT_EQ(status_of(sound, nullptr, nullptr, &save), 0);
    EXPECT_EQ(save, 3600);

    std::string not_tzif = sound;
    not_tzif[0] = 'X';
    // In turn: one byte short, wrong first letter, a type number beyond the two records, a count
    // whose size in bytes (0x40000000 times 4) wraps to 0 in 32 bits, no records, a start without
    // an end, the first letters alone, and two offsets whose difference does not fit an int.
    for (const std::string &damaged :
         {sound.substr(0, sound.size() - 1), not_tzif, zone_file(times, {1, 2}, records),
          zone_file(times, {1, 0}, records, 0x40000000), zone_file(times, {1, 0}, {}),
          zone_file({int32_t(now + 1000)}, {1}, records), std::string{"TZif"},
          zone_file(times, {1, 0}, {{-2147483600, false}, {2147483600, true}})})
        EXPECT_EQ(status_of(damaged), -1);
    EXPECT_EQ(Get_Daylight_Saving_Status(nullptr, 100, nullptr, nullptr, nullptr), -1);
}

// The scan keeps the type of one chosen transition of the zone in exception_dst_info. The expected
// values name that transition by its position, counted from 0, and read the type from the file, so
// they hold however the types are numbered.
TEST(ZoneScan, SetsTheExceptionYearAsideAsZdumpShowsIt) {
    ASSERT_EQ(Scan_Original_TZfile("Asia/Yakutsk"), 0);
    const std::string file = rig::content("/usr/share/zoneinfo/Asia/Yakutsk");
    EXPECT_EQ(exception_trans_time, utc(1992, 9, 26, 17));
    EXPECT_HAS(rig::shell("zdump -v -c 1992,1993 Asia/Yakutsk").output,
               "Sat Sep 26 17:00:00 1992 UT = Sun Sep 27 02:00:00 1992 +09 isdst=0");
    EXPECT_EQ(exception_dst_info, type_of_transition(file, 26));

    for (const auto &[zone, transition] : {std::pair{"Europe/Paris", 56},
                                           {"Europe/Amsterdam", 44},
                                           {"Asia/Vladivostok", 26},
                                           {"Asia/Tehran", 5}}) {
        // Overwrites the result of the previous zone, which could otherwise pass for this one's.
        exception_dst_info = 255;
        ASSERT_EQ(Scan_Original_TZfile(zone), 0);
        EXPECT_EQ(exception_dst_info,
                  type_of_transition(rig::content(std::string{"/usr/share/zoneinfo/"} + zone), transition))
            << zone;
    }
}

TEST(ZoneScan, NumbersTheUsedOffsetsAnewEachTime) {
    const char store[] = "/etc/config/DST_Customized.conf";
    rig::set("DST_Customized_Info", "Total DST Customized list", "2", store);
    rig::set("DST_List1", "From", "202403310200", store);
    rig::set("DST_List1", "To", "202410270300", store);
    rig::set("DST_List1", "Offset", "60", store);
    rig::set("DST_List2", "From", "202503300200", store);
    rig::set("DST_List2", "To", "202510260300", store);
    rig::set("DST_List2", "Offset", "-30", store);
    ASSERT_EQ(Get_Customized_DST_Table(), 0);
    // New type numbers continue after those the file already has, so the expected values are built
    // on this count.
    const uint32_t types = type_count_of(rig::content("/usr/share/zoneinfo/Europe/Paris"));

    ASSERT_EQ(Scan_Original_TZfile("Europe/Paris"), 0);
    // With n types in the file, these two entries get n and n + 2. The second scan gives n + 4 and
    // n + 6: it goes on counting and does not start again at n.
    EXPECT_EQ(new_offset_list[0].value, int(types));
    EXPECT_EQ(new_offset_list[4].value, int(types) + 2);
    EXPECT_EQ(new_offset_list[1].value, 45);
    ASSERT_EQ(Scan_Original_TZfile("Europe/Paris"), 0);
    EXPECT_EQ(new_offset_list[0].value, int(types) + 4);
    EXPECT_EQ(new_offset_list[4].value, int(types) + 6);
    EXPECT_EQ(Scan_Customized_DST_Table("Europe/Paris"), 0);
    EXPECT_EQ(Scan_Customized_DST_Table("Australia/Melbourne"), 0);

    // This period lies beyond January 2038, where seconds no longer fit a signed 32-bit number,
    // and it crosses the new year.
    rig::set("DST_List2", "From", "204012010200", store);
    rig::set("DST_List2", "To", "204102010300", store);
    ASSERT_EQ(Get_Customized_DST_Table(), 0);
    EXPECT_EQ(Scan_Customized_DST_Table("Australia/Melbourne"), 0);

    // A damaged store's shift of any size is merged without overflowing.
    rig::set("DST_List2", "Offset", "2147483647", store);
    ASSERT_EQ(Get_Customized_DST_Table(), 0);
    EXPECT_EQ(Scan_Customized_DST_Table("Europe/Paris"), 0);
}

TEST(ZoneScan, RefusesWhatIsNotAZoneFile) {
    EXPECT_EQ(Scan_Localtime_Info("/usr/share/zoneinfo/Asia/Yakutsk"), 0);
    const std::string file = rig::content("/usr/share/zoneinfo/Europe/Paris");
    // The header is whole and the data it promises is cut off, so checking the first letters is
    // not enough.
    rig::put("/tmp/short", file.substr(0, 200));
    rig::put("/tmp/text", "not a zone\n");
    for (const char *path : {"/tmp/short", "/tmp/text", "/tmp/missing"})
        EXPECT_EQ(Scan_Localtime_Info(path), -1) << path;
    EXPECT_EQ(Scan_Localtime_Info(nullptr), -1);
    EXPECT_EQ(Scan_Original_TZfile("Mars/Olympus"), -1);
    // A zone name must not lead out of the zone folder.
    EXPECT_EQ(Scan_Original_TZfile("../../tmp/text"), -1);
    EXPECT_EQ(gTimeZoneCount, 0);
}

TEST(ZoneScan, KnowsTheSouthAndReadsTwelveDigitTimes) {
    EXPECT_EQ(Is_Southern_Hemisphere("Pacific/Auckland"), 1);
    EXPECT_EQ(Is_Southern_Hemisphere("Europe/Paris"), 0);
    EXPECT_EQ(Is_Southern_Hemisphere(nullptr), 0);
    in_zone("Europe/Paris");
    // Paris is two hours ahead of UTC in July, yet 12:00 is expected to become 11:00 UTC, just as
    // in January: the text is read as standard time all year.
    EXPECT_EQ(Get_time_t("202407011200"), utc(2024, 7, 1, 11));
    EXPECT_EQ(Get_time_t("202401011200"), utc(2024, 1, 1, 11));
    // Ten digits leave out the minutes, and the text is refused rather than filled up.
    EXPECT_EQ(Get_time_t("2024070112"), -1);
    EXPECT_EQ(Get_time_t(nullptr), -1);
}
