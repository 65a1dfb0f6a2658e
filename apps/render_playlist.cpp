#include "apps/render_playlist.h"

#include "support/c_api.h"
#include "support/text.h"

#include <algorithm>
#include <fmt/core.h>

namespace ostra {

namespace {

/// A text that the grammar can hold: in double quotes, or as one word.
bool fits(std::string_view text, bool quoted) { return !contains_any(text, quoted ? "\"\r\n" : "\" \t\r\n"); }

/// The operator part of a rule and whether it can be written.
std::optional<std::string> operator_part(const SMART_PLAYLIST_RULE &rule) {
    const auto field = record_text(rule.field);
    const auto value = record_text(rule.value);
    const auto arg = record_text(rule.arg);
    if (!field || !value || !arg || !fits(*field, false))
        return std::nullopt;
    const auto quoted = [&](std::string_view word) -> std::optional<std::string> {
        if (!fits(*value, true))
            return std::nullopt;
        return fmt::format("{} \"{}\"", word, *value);
    };
    const auto plain = [&](std::string_view word) -> std::optional<std::string> {
        if (!fits(*value, false))
            return std::nullopt;
        return fmt::format("{} {}", word, *value);
    };
    const bool is_date = *field == "Date";
    switch (rule.op) {
    case 1:
        return quoted("includes");
    case 2:
        return quoted("not includes");
    case 3:
        return *field == "Year" || *field == "bitrate" ? plain("=") : quoted("IS");
    case 4:
        return quoted("!IS");
    case 5:
        return plain(is_date ? "after" : ">");
    case 6:
        return plain(is_date ? "before" : "<");
    case 7:
    case 8:
        if (!fits(*value, false) || !fits(*arg, false))
            return std::nullopt;
        return fmt::format("{} {} {} before today", rule.op == 7 ? "after" : "before", *value, *arg);
    default:
        return std::nullopt;
    }
}

} // namespace

RenderedPlaylists render_playlists(std::span<const SMART_PLAYLIST> playlists) {
    RenderedPlaylists rendered;
    std::string &text = rendered.text;
    for (const SMART_PLAYLIST &playlist : playlists) {
        const auto name = record_text(playlist.name);
        if (!name || !fits(*name, true)) {
            rendered.complete = false;
            return rendered;
        }
        text += fmt::format("\"{}\" {{\n", *name);
        const int count = std::clamp(playlist.count, 0, SMART_PLAYLIST_RULES);
        for (int index = 0; index < count; ++index) {
            const SMART_PLAYLIST_RULE &rule = playlist.rules[index];
            const auto part = operator_part(rule);
            const std::string_view field = field_text(rule.field);
            if (!part) {
                text +=
                    count == 1 ? fmt::format("  {} Unknown\n", field) : fmt::format("  {}  Unknown", field);
                rendered.complete = false;
                return rendered;
            }
            if (count == 1)
                text += fmt::format("  {} {}\n", field, *part);
            else
                text += fmt::format("  {} {} {}\n", field, *part,
                                    index + 1 == count        ? ""
                                    : playlist.operation == 2 ? "OR"
                                                              : "AND");
        }
        text += "}\n\n";
    }
    return rendered;
}

namespace {

/// The next word of a text, which is taken from it with the blank after it.
std::string_view next_word(std::string_view &rest) {
    const size_t end = rest.find(' ');
    const std::string_view word = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    return word;
}

/// The text between the next two double quotes.
std::string_view quoted_value(std::string_view rest) {
    const size_t open = rest.find('"');
    if (open == std::string_view::npos)
        return {};
    const size_t close = rest.find('"', open + 1);
    return rest.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
}

} // namespace

void parse_rule(std::string_view line, SMART_PLAYLIST_RULE &rule) {
    std::string_view rest = line.size() > 2 ? line.substr(2) : std::string_view{};
    copy_text(rule.field, next_word(rest));
    const std::string_view word = next_word(rest);
    std::string_view value, arg;
    int op = 0;
    if (word == "includes") {
        op = 1, value = quoted_value(rest);
    } else if (word == "not" && next_word(rest) == "includes") {
        op = 2, value = quoted_value(rest);
    } else if (word == "!IS" || word == "IS") {
        op = word == "IS" ? 3 : 4;
        value = rest.starts_with('"') ? quoted_value(rest) : next_word(rest);
    } else if (word == "=" || word == ">" || word == "<") {
        op = word == "=" ? 3 : word == ">" ? 5 : 6;
        value = next_word(rest);
    } else if (word == "after" || word == "before") {
        // Only what follows the operator tells a relative date: "before today" itself is not one.
        const bool relative = rest.find("before today") != std::string_view::npos;
        value = next_word(rest);
        op = word == "after" ? (relative ? 7 : 5) : (relative ? 8 : 6);
        if (relative)
            arg = next_word(rest);
    }
    rule.op = op;
    copy_text(rule.value, value);
    copy_text(rule.arg, arg);
}

std::vector<SMART_PLAYLIST> parse_playlists(std::string_view text) {
    std::vector<SMART_PLAYLIST> playlists;
    bool inside = false;
    for (std::string_view line : split_lines(text)) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.starts_with('"')) {
            if (playlists.size() == SMART_PLAYLISTS) {
                inside = false;
                continue;
            }
            SMART_PLAYLIST &playlist = playlists.emplace_back();
            const size_t close = line.find('"', 1);
            copy_text(playlist.name, line.substr(1, close == std::string_view::npos ? close : close - 1));
            inside = true;
        } else if (line.starts_with('}')) {
            inside = false;
        } else if (inside && !line.empty() && playlists.back().count < SMART_PLAYLIST_RULES) {
            SMART_PLAYLIST &playlist = playlists.back();
            SMART_PLAYLIST_RULE &rule = playlist.rules[playlist.count];
            int operation = 3;
            std::string_view kept = line;
            for (const auto &[ending, combines] : {std::pair{"AND", 1}, {"&&", 1}, {"OR", 2}, {"||", 2}}) {
                if (!kept.ends_with(ending))
                    continue;
                kept.remove_suffix(std::string_view{ending}.size());
                if (kept.ends_with(' '))
                    kept.remove_suffix(1);
                operation = combines;
                break;
            }
            if (playlist.count == 0)
                playlist.operation = operation;
            copy_text(rule.line, kept);
            // The rule is read from the whole line: a value that ends like a connective keeps its ending.
            parse_rule(line, rule);
            ++playlist.count;
        }
    }
    return playlists;
}

} // namespace ostra
