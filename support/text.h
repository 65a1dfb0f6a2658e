#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Letter case is ASCII's throughout, whatever the caller's locale. Views that are returned point into the
// argument.

namespace ostra {

inline constexpr std::string_view blanks = " \t";
inline constexpr std::string_view white_space = " \t\r\n";

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr bool is_letter(char c) { return to_lower(c) >= 'a' && to_lower(c) <= 'z'; }
constexpr bool is_letter_or_digit(char c) { return is_letter(c) || is_digit(c); }

std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

bool equals_ignoring_case(std::string_view a, std::string_view b);
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);
bool contains_ignoring_case(std::string_view text, std::string_view piece);
/// Whether `search` stands, in any case, in the name (`mode` 0), in the comment (1) or in both (any other).
bool search_matches(int mode, std::string_view search, std::string_view name, std::string_view comment);
/// True when `text` equals one of `words` in any letter case.
bool equals_any_ignoring_case(std::string_view text, std::span<const std::string_view> words);
inline bool equals_any_ignoring_case(std::string_view text, std::initializer_list<std::string_view> words) {
    return equals_any_ignoring_case(text, {words.begin(), words.end()});
}

constexpr bool contains(std::string_view text, std::string_view piece) {
    return text.find(piece) != text.npos;
}
/// True for one or more digits and nothing else.
bool is_all_digits(std::string_view text);

// A plain loop, which for a constant set compiles to a few comparisons where `find` would call memchr.
constexpr bool is_one_of(char c, std::string_view characters) {
#pragma GCC unroll 4
    for (const char other : characters)
        if (c == other)
            return true;
    return false;
}

/// Where the first of `characters` stands in `text`, or npos. Unlike `find_first_of`, it does not
/// call memchr on the set for every character of the text.
constexpr size_t find_any(std::string_view text, std::string_view characters) {
    for (size_t at = 0; at < text.size(); ++at)
        if (is_one_of(text[at], characters))
            return at;
    return std::string_view::npos;
}
constexpr bool contains_any(std::string_view text, std::string_view characters) {
    return find_any(text, characters) != std::string_view::npos;
}
constexpr bool has_line_break(std::string_view text) { return contains_any(text, "\r\n"); }

constexpr std::string_view trim_left(std::string_view text, std::string_view characters = white_space) {
    while (!text.empty() && is_one_of(text.front(), characters))
        text.remove_prefix(1);
    return text;
}

constexpr std::string_view trim_right(std::string_view text, std::string_view characters = white_space) {
    while (!text.empty() && is_one_of(text.back(), characters))
        text.remove_suffix(1);
    return text;
}

constexpr std::string_view trim(std::string_view text, std::string_view characters = white_space) {
    return trim_right(trim_left(text, characters), characters);
}

struct Halves {
    std::string_view before;
    std::string_view after;
};
/// The text on both sides of the first `separator`; nothing when there is none.
std::optional<Halves> cut(std::string_view text, std::string_view separator);

/// Every field, the empty ones too: "a,,b" has three and "" has one.
std::vector<std::string_view> split(std::string_view text, char separator);
/// The non-empty runs between any of the `separators`.
std::vector<std::string_view> split_words(std::string_view text, std::string_view separators = white_space);
/// The lines without their line feeds; the last one need not have one.
std::vector<std::string_view> split_lines(std::string_view text);
/// Removes the first line from `text` and returns it without its line feed.
std::string_view take_line(std::string_view &text);
inline std::string_view first_line(std::string_view text) { return take_line(text); }

template <typename Texts>
std::string join(const Texts &texts, std::string_view separator) {
    std::string joined;
    std::string_view pending;
    for (const auto &text : texts) {
        joined.append(pending).append(text);
        pending = separator;
    }
    return joined;
}

/// Adds `line` and a line feed, first ending a last line that has none.
void append_line(std::string &text, std::string_view line);
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);
/// Puts a backslash before each of the `characters`.
std::string backslash_escape(std::string_view text, std::string_view characters);
/// Writes each of the `characters` as '%' and two upper-case hexadecimal digits, as in a URL's query.
std::string percent_encode(std::string_view text, std::string_view characters);

/// The number that is the whole text; nothing for anything else, or when it does not fit.
std::optional<int64_t> parse_integer(std::string_view text, int base = 10);
/// The number that the text begins with, as strtoll reads it; 0 when there is none.
int64_t leading_integer(std::string_view text, int base = 10);
/// The same as an int, as atoi reads it, but stopping at the ends of int's range.
int leading_int(std::string_view text);
/// The number that a text begins with, after blanks, as "%d" of sscanf reads it; nothing without digits.
inline std::optional<int> scan_int(std::string_view text) {
    text = trim_left(text);
    const std::string_view digits = text.starts_with('-') || text.starts_with('+') ? text.substr(1) : text;
    if (digits.empty() || !is_digit(digits.front()))
        return std::nullopt;
    return leading_int(text);
}

} // namespace ostra
