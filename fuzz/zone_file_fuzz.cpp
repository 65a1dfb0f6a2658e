/*
 * Builds a zone file from fuzzed input, predicts whether it should be accepted, and checks the
 * library's answers against that prediction. The builder writes the bytes and keeps its verdict,
 * transition types and offsets beside them. The period check reads the bytes from memory and then
 * as the system's local time; the scan check reads them from two other paths. Both work on the
 * same built file.
 */
#include "fuzz/fuzz.h"

#include <cstring>
#include <memory>
#include <ostra/system/zone_file.h>

// A zone file is accepted exactly when its counts fit, it has types and each transition names one, and no
// offset lies outside a day and a bit. An accepted file's period agrees with the types it names.

namespace {

constexpr char zone[] = "Asia/Tehran";
constexpr char compiled[] = "/usr/share/zoneinfo/Asia/Tehran";
constexpr char local_copy[] = "/etc/config/fuzz.zone";
constexpr uint32_t set_aside = 5;

struct Built {
    std::string file;
    // The expected verdict: it starts true and each broken rule can only clear it.
    bool sound;
    std::vector<unsigned char> types;
    std::vector<int32_t> offsets;
};

// Most significant byte first, so 258 becomes 00 00 01 02.
void put_be(std::string &out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>(value >> shift);
}

/// A version 1 file whose counts and times are near the ones of real files, and sometimes not.
Built build(FuzzedDataProvider &input) {
    const time_t now = time(nullptr);
    const uint32_t times = input.ConsumeIntegralInRange<uint32_t>(0, 24);
    const uint32_t types = input.ConsumeIntegralInRange<uint32_t>(0, 6);
    const uint32_t chars = input.ConsumeIntegralInRange<uint32_t>(0, 8);
    const uint32_t leaps = input.ConsumeIntegralInRange<uint32_t>(0, 2);
    Built built{"TZif", true, {}, {}};
    // With the four magic bytes this makes 20; the six counts that follow end the header at byte
    // 44.
    built.file.append(16, '\0');
    for (const uint32_t count : {0u, 0u, leaps, times, types, chars})
        put_be(built.file, count);
    for (uint32_t i = 0; i < times; ++i) {
        // Within 2^26 seconds, about 777 days, either side of now, so that transitions often
        // surround the present.
        const auto near =
            static_cast<int32_t>(now + input.ConsumeIntegralInRange<int32_t>(-1 << 26, 1 << 26));
        put_be(built.file,
               static_cast<uint32_t>(input.ConsumeBool() ? input.ConsumeIntegral<int32_t>() : near));
    }
    for (uint32_t i = 0; i < times; ++i) {
        // The upper bound is inclusive, so the index can be one past the last type; with no types,
        // any transition makes the file unsound.
        built.types.push_back(input.ConsumeIntegralInRange<unsigned char>(0, types));
        built.file += static_cast<char>(built.types.back());
        built.sound = built.sound && built.types.back() < types;
    }
    for (uint32_t i = 0; i < types; ++i) {
        const int32_t offset = input.ConsumeBool() ? input.ConsumeIntegral<int32_t>()
                                                   : 900 * input.ConsumeIntegralInRange<int32_t>(-56, 56);
        built.offsets.push_back(offset);
        // One second short of 25 hours behind and of 26 hours ahead.
        built.sound = built.sound && offset >= -89999 && offset <= 93599;
        put_be(built.file, static_cast<uint32_t>(offset));
        built.file += static_cast<char>(input.ConsumeBool());
        built.file += '\0';
    }
    // A version 1 leap record takes eight bytes; the contents do not affect the verdict.
    built.file.append(chars + leaps * 8, 'x');
    built.sound = built.sound && types > 0;
    if (input.ConsumeBool()) {
        const size_t whole = built.file.size();
        // The cut may keep the full length, which leaves the verdict as it was.
        built.file.resize(input.ConsumeIntegralInRange<size_t>(0, whole));
        built.sound = built.sound && built.file.size() == whole;
    }
    return built;
}

int status_of(const std::string &file, struct tm *start, struct tm *end, int *save) {
    return Get_Daylight_Saving_Status(reinterpret_cast<const unsigned char *>(file.data()),
                                      static_cast<unsigned>(file.size()), start, end, save);
}

bool is_shift(const Built &built, int save) {
    // Pairs run both ways and include an offset with itself: 12600 and 16200 allow 3600, -3600 and
    // 0. Subtracting in 64 bits avoids overflow.
    for (const int32_t from : built.offsets)
        for (const int32_t to : built.offsets)
            if (int64_t{from} - to == save)
                return true;
    return false;
}

bool is_date(const struct tm &t) {
    return t.tm_year >= 0 && t.tm_year < 8000 && t.tm_mon >= 0 && t.tm_mon < 12 && t.tm_mday >= 1 &&
           t.tm_mday <= 31 && t.tm_hour >= 0 && t.tm_hour < 24 && t.tm_min >= 0 && t.tm_min < 60;
}

void check_period(const Built &built) {
    struct tm start {
    }, end{};
    int save = 0;
    const int status = status_of(built.file, &start, &end, &save);
    CHECK(status == 0 || status == -1);
    // One direction only: a sound file may still yield -1 here.
    CHECK(built.sound || status == -1);
    // What lies past the table does not count.
    CHECK(!built.sound || status_of(built.file + "trailing bytes", nullptr, nullptr, nullptr) == status);
    if (status != 0)
        return;
    CHECK(is_shift(built, save));
    CHECK(is_date(start) && is_date(end));

    // Callers give the period's times buffers of fifteen bytes.
    rig::put("/etc/localtime", built.file);
    // Fourteen characters and the NUL fill these exactly; being on the heap, an overrun is visible
    // to an address sanitizer.
    const auto from = std::make_unique<char[]>(15), to = std::make_unique<char[]>(15);
    int minutes = 0;
    CHECK(Get_Recently_DST_Info(from.get(), to.get(), &minutes) == 0);
    CHECK(std::strlen(from.get()) == 14 && std::strlen(to.get()) == 14);
    CHECK(minutes == save / 60);
}

void check_scans(const Built &built) {
    rig::put(local_copy, built.file);
    CHECK(Scan_Localtime_Info(local_copy) == (built.sound ? 0 : -1));
    rig::put(compiled, built.file);
    // Cleared first so that a value left by an earlier run cannot pass for this one's.
    exception_dst_info = 0;
    CHECK(Scan_Original_TZfile(zone) == (built.sound ? 0 : -1));
    // Index 5 is the sixth transition, so shorter tables are not compared.
    if (built.sound && built.types.size() > set_aside)
        CHECK(exception_dst_info == built.types[set_aside]);
    CHECK(Scan_Customized_DST_Table(zone) == 0);
}

} // namespace

void fuzz(FuzzedDataProvider &input) {
    const Built built = build(input);
    check_period(built);
    check_scans(built);
}
