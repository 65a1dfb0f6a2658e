/*
 * Compares, splits, rewrites and parses text byte by byte, folding case for ASCII letters only.
 * The comparisons that ignore case rest on one letter predicate, and `cut` and `take_line` do the
 * stepping for the loops that split and replace. Split results are views, so the characters they
 * point into must outlive them.
 */
#include "support/text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>

namespace ostra {
namespace {

constexpr auto same_letter = [](char a, char b) { return to_lower(a) == to_lower(b); };

std::string converted(std::string_view text, char (*convert)(char)) {
    std::string result{text};
    std::transform(result.begin(), result.end(), result.begin(), convert);
    return result;
}

} // namespace

// The parameter type of `converted` selects the overload of `to_lower` that takes a single
// character.
std::string to_lower(std::string_view text) { return converted(text, to_lower); }
std::string to_upper(std::string_view text) { return converted(text, to_upper); }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    // With both ends given, texts of different lengths compare unequal and neither is read past
    // its end.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_letter);
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    // `substr` stops at the end of a shorter text, which then fails on length.
    return equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

bool contains_ignoring_case(std::string_view text, std::string_view piece) {
    // Without the first test an empty piece would not be found in an empty text, where `search`
    // returns the end.
    return piece.empty() ||
           std::search(text.begin(), text.end(), piece.begin(), piece.end(), same_letter) != text.end();
}

bool search_matches(int mode, std::string_view search, std::string_view name, std::string_view comment) {
    switch (mode) {
    case 0:
        return contains_ignoring_case(name, search);
    case 1:
        return contains_ignoring_case(comment, search);
    default:
        return contains_ignoring_case(name, search) && contains_ignoring_case(comment, search);
    }
}

bool equals_any_ignoring_case(std::string_view text, std::span<const std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return equals_ignoring_case(text, word); });
}

bool is_all_digits(std::string_view text) {
    // `all_of` is true for an empty range, so emptiness is ruled out first.
    return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

std::optional<Halves> cut(std::string_view text, std::string_view separator) {
    const size_t at = text.find(separator);
    if (at == text.npos)
        return std::nullopt;
    return Halves{text.substr(0, at), text.substr(at + separator.size())};
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    // "a,,b" gives "a" and "" here and leaves "b" for the last push.
    while (const auto halves = cut(text, {&separator, 1})) {
        fields.push_back(halves->before);
        text = halves->after;
    }
    fields.push_back(text);
    return fields;
}

std::vector<std::string_view> split_words(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> words;
    // Trimming first leaves a word of at least one character at the front, so every round shortens
    // the text.
    while (!(text = trim_left(text, separators)).empty()) {
        words.push_back(text.substr(0, find_any(text, separators)));
        text.remove_prefix(words.back().size());
    }
    return words;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    // A final line feed adds no empty line: "a\n" gives just "a".
    while (!text.empty())
        lines.push_back(take_line(text));
    return lines;
}

std::string_view take_line(std::string_view &text) {
    const std::string_view line = text.substr(0, text.find('\n'));
    // The 1 is for the line feed; a last line without one, such as "ab", removes min(3, 2) = 2
    // characters.
    text.remove_prefix(std::min(line.size() + 1, text.size()));
    return line;
}

void append_line(std::string &text, std::string_view line) {
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    text.append(line) += '\n';
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    // An empty `from` would be found at 0 forever, so it leaves the text unchanged. Inserted text
    // is not searched again: "aaa" with "aa" turned into "b" gives "ba".
    while (const auto halves = from.empty() ? std::nullopt : cut(text, from)) {
        result.append(halves->before).append(to);
        text = halves->after;
    }
    return result.append(text);
}

std::string backslash_escape(std::string_view text, std::string_view characters) {
    std::string result;
    for (const char c : text) {
        if (is_one_of(c, characters))
            result += '\\';
        result += c;
    }
    return result;
}

std::string percent_encode(std::string_view text, std::string_view characters) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    for (const char c : text) {
        if (is_one_of(c, characters)) {
            // A signed char above 0x7F would give a negative index; as unsigned, 0xE9 gives digits
            // 14 and 9, "%E9".
            const auto byte = static_cast<unsigned char>(c);
            result += '%';
            result += digits[byte >> 4];
            result += digits[byte & 15];
        } else {
            result += c;
        }
    }
    return result;
}

std::optional<int64_t> parse_integer(std::string_view text, int base) {
    int64_t number = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number, base);
    // Trailing characters, as in "12x", are refused, and `from_chars` itself takes no leading
    // blank or plus sign.
    if (error != std::errc{} || stop != end)
        return std::nullopt;
    return number;
}

int64_t leading_integer(std::string_view text, int base) {
    // The copy supplies the terminating null that strtoll needs and a view may lack.
    return std::strtoll(std::string{text}.c_str(), nullptr, base);
}

int leading_int(std::string_view text) {
    // Clamping before the cast turns 3000000000 into INT_MAX instead of a wrapped value.
    return static_cast<int>(std::clamp<int64_t>(leading_integer(text), INT_MIN, INT_MAX));
}

} // namespace ostra
