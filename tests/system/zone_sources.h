#pragma once

#include "tests/rig/test.h"

#include <sstream>

// Small zone sources for the real zic, and what the real zdump says of the compiled zones.

namespace zones {

/// Central European time with its own daylight-saving rules.
inline constexpr char paris_source[] = "Rule\tEU\t1981\tmax\t-\tMar\tlastSun\t 1:00u\t1:00\tS\n"
                                       "Rule\tEU\t1996\tmax\t-\tOct\tlastSun\t 1:00u\t0\t-\n"
                                       "Zone\tEurope/Paris\t1:00\tEU\tCE%sT\n";

inline void put_source(const std::string &zone, const std::string &text) {
    rig::put("/etc/zoneinfo.src/" + zone, text);
}

/// The local side of each transition of a compiled zone in the years given as zdump's "-c" wants them,
/// such as "Sun Mar 31 03:00:00 2024 CEST isdst=1 gmtoff=7200".
inline rig::Lines switches(const std::string &file, const std::string &years) {
    const rig::Ran dump = rig::shell("/usr/bin/zdump -v -c " + years + " " + file);
    rig::Lines found;
    std::istringstream lines{dump.output};
    bool after_switch = false;
    for (std::string line; std::getline(lines, line);) {
        const size_t local = line.find(" UT = ");
        if (local == std::string::npos)
            continue;
        if (after_switch)
            found.push_back(line.substr(local + 6));
        after_switch = !after_switch;
    }
    return found;
}

} // namespace zones
