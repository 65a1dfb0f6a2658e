#pragma once

#include "support/zstring.h"

#include <cstdint>
#include <optional>
#include <ostra/system/zone_file.h>
#include <span>
#include <vector>

// The version 1 block of a compiled zone file, which the period readers and the year-table scans share.

namespace ostra {

/// As many local time types as a one-byte type number can name.
inline constexpr uint32_t most_types = 256;

struct ZoneFile {
    uint32_t leap_count = 0;
    std::vector<int32_t> times;
    std::vector<unsigned char> types;
    std::vector<TZ_TYPE_INFO> records;
};

/// The block of a whole file; nothing when it is not one or is damaged.
std::optional<ZoneFile> parse_zone_file(std::span<const unsigned char> data);
std::optional<ZoneFile> read_zone_file(ZString path);

} // namespace ostra
