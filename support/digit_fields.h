#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace ostra {

/// The widest field that an int holds whatever its digits.
inline constexpr int widest_digit_field = 9;

/// Reads decimal fields of fixed widths from the start of `text`, such as {4, 2, 2, 2, 2} for a time
/// written YYYYMMDDhhmm. Nothing when the text is shorter, a field holds anything but digits or is wider
/// than an int holds; what follows the fields is not looked at.
template <size_t count>
constexpr std::optional<std::array<int, count>> digit_fields(std::string_view text,
                                                             const std::array<int, count> &widths) {
    std::array<int, count> fields{};
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        if (widths[i] > widest_digit_field)
            return std::nullopt;
        for (int digit = 0; digit < widths[i]; ++digit, ++at) {
            if (at >= text.size() || text[at] < '0' || text[at] > '9')
                return std::nullopt;
            fields[i] = fields[i] * 10 + (text[at] - '0');
        }
    }
    return fields;
}

} // namespace ostra
