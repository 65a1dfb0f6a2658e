#pragma once

#include "fuzz/fuzz.h"
#include "support/text.h"

#include <optional>

inline constexpr char ini_path[] = "/etc/config/fuzz.conf";

/// What every ini reader and writer owes, whatever the file holds: a value that was written reads back,
/// a refused write changes nothing, and another key keeps its value.
template <typename Read, typename Write>
void check_ini_property(FuzzedDataProvider &input, Read read, Write write,
                        std::string_view trimmed = ostra::white_space) {
    const std::string section = next_text(input), key = next_text(input), value = next_text(input);
    const std::string other_section = next_text(input), other_key = next_text(input);
    const std::string text = input.ConsumeRemainingBytesAsString();
    rig::put(ini_path, text);

    const std::optional<std::string> other_before = read(other_section.c_str(), other_key.c_str());
    if (!write(section.c_str(), key.c_str(), value.c_str())) {
        CHECK(rig::content(ini_path) == text);
        return;
    }
    CHECK(read(section.c_str(), key.c_str()) == ostra::trim(value, trimmed));
    if (!ostra::equals_ignoring_case(section, other_section) || !ostra::equals_ignoring_case(key, other_key))
        CHECK(read(other_section.c_str(), other_key.c_str()) == other_before);
}
