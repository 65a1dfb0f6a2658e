#include "core/render_ini_text.h"

#include "support/c_api.h"
#include "support/text.h"

#include <algorithm>
#include <fmt/core.h>

namespace ostra {

namespace {

/// Headers have always held at most this much of a name; a write to a longer one is refused, not cut.
constexpr size_t max_section_length = 507;

// The functions on lines take them without their leading blanks.

bool is_header(std::string_view line) { return line.starts_with('['); }

bool is_header_of(std::string_view line, std::string_view section) {
    return is_header(line) && line.rfind(']') == section.size() + 1 &&
           equals_ignoring_case(line.substr(1, section.size()), section);
}

std::optional<std::string_view> value_in(std::string_view line, std::string_view key) {
    if (line.starts_with(';') || line.starts_with('#'))
        return std::nullopt;
    const auto pair = cut(line, contains(line, "=") ? "=" : ":");
    if (!pair || !equals_ignoring_case(trim_right(pair->before), key))
        return std::nullopt;
    return trim(pair->after);
}

std::string_view next_line(std::string_view &text) { return trim_left(take_line(text)); }

// Goes from bracket to bracket, which is several times faster than going from line to line.
std::string_view after_header(std::string_view text, std::string_view section) {
    for (size_t bracket; (bracket = text.find('[')) != text.npos;) {
        text.remove_prefix(text.rfind('\n', bracket) + 1);
        if (is_header_of(next_line(text), section))
            return text;
    }
    return {};
}

std::optional<std::string_view> find_value(std::string_view text, std::string_view section,
                                           std::string_view key) {
    for (text = section.empty() ? text : after_header(text, section); !text.empty();) {
        const std::string_view line = next_line(text);
        if (is_header(line))
            break;
        if (const auto value = value_in(line, key))
            return value;
    }
    return std::nullopt;
}

struct Change {
    std::string_view section;
    const char *key;   ///< null: remove the section
    const char *value; ///< null: remove the key

    bool sets() const { return key && value; }

    /// False when a text would be read back as something else.
    bool is_sound() const {
        const std::string_view name = or_empty(key);
        if (has_line_break(section) || has_line_break(name) || has_line_break(or_empty(value)))
            return false;
        return !sets() || (section.size() <= max_section_length && !name.empty() && trim(name) == name &&
                           !contains(name, "=") && !contains_any(name.substr(0, 1), "[;#"));
    }
};

/// Copies a file line by line in the engine's layout, making one change on the way.
class Rewriter {
public:
    Rewriter(std::string_view text, const Change &change) : rest_{text}, change_{change} {}

    std::string rewritten() && {
        if (change_.section.empty() || copy_up_to_section()) {
            change_section();
        } else if (change_.sets()) {
            out_ += fmt::format("\n[{}]\n", change_.section);
            put_key();
        }
        while (!rest_.empty())
            copy(next_line(rest_));
        return std::move(out_);
    }

private:
    bool copy_up_to_section() {
        while (!rest_.empty()) {
            const std::string_view line = next_line(rest_);
            const bool found = is_header_of(line, change_.section);
            if (!found || change_.key)
                copy(line);
            if (found)
                return true;
        }
        return false;
    }

    void change_section() {
        while (!rest_.empty()) {
            const std::string_view line = next_line(rest_);
            if (is_header(line)) {
                put_key();
                // After a removal the next header follows without a blank line.
                return change_.sets() ? copy(line) : append_line(out_, line);
            }
            if (change_.key && value_in(line, change_.key))
                break;
            if (change_.key)
                copy(line);
        }
        put_key();
    }

    void put_key() {
        if (change_.sets())
            out_ += fmt::format("{} = {}\n", change_.key, change_.value);
    }

    void copy(std::string_view line) {
        if (is_header(line) && !out_.empty())
            out_ += '\n';
        if (!line.empty())
            append_line(out_, line);
    }

    std::string_view rest_;
    const Change &change_;
    std::string out_;
};

/// The text of a file after a sound change; a missing file stays missing unless a key is set.
std::string changed(std::string_view text, bool exists, const Change &change) {
    if (!exists)
        return change.sets() ? std::string{trim_left(Rewriter{"", change}.rewritten(), "\n")} : "";
    if (change.sets() && find_value(text, change.section, change.key) == change.value)
        return std::string{text};
    return Rewriter{text, change}.rewritten();
}

/// The name that a header line can be matched by; nothing for one that no section matches.
std::optional<std::string_view> header_name(std::string_view line) {
    const size_t bracket = line.rfind(']');
    if (bracket == line.npos || bracket < 1)
        return std::nullopt;
    return line.substr(1, bracket - 1);
}

} // namespace

IniModel::IniModel(std::string text, bool exists) : original_{std::move(text)}, exists_{exists} {
    parse(original_);
}

void IniModel::parse(std::string_view text) {
    sections_.clear();
    by_name_.clear();
    sections_.push_back({});
    while (!text.empty()) {
        const std::string_view line = next_line(text);
        if (is_header(line))
            add_section(line);
        else if (!line.empty())
            sections_.back().lines.push_back(line);
    }
}

void IniModel::add_section(std::string_view header) {
    if (const auto name = header_name(header))
        by_name_[to_lower(*name)].push_back(sections_.size());
    sections_.push_back({header, {}});
}

size_t IniModel::section_of(std::string_view section) const {
    if (section.empty())
        return 0;
    const auto found = by_name_.find(to_lower(section));
    return found == by_name_.end() || found->second.empty() ? none : found->second.front();
}

size_t IniModel::next_after(size_t position) const {
    for (size_t next = position + 1; next < sections_.size(); ++next)
        if (!sections_[next].removed)
            return next;
    return none;
}

bool IniModel::is_empty() const {
    return std::ranges::all_of(sections_, [](const Section &section) {
        return section.removed || (section.header.empty() && section.lines.empty());
    });
}

std::string_view IniModel::keep(std::string line) { return added_lines_.emplace_back(std::move(line)); }

std::optional<std::string_view> IniModel::find(std::string_view section, std::string_view key) const {
    const size_t position = section_of(section);
    if (position == none)
        return std::nullopt;
    for (const std::string_view line : sections_[position].lines)
        if (const auto value = value_in(line, key))
            return value;
    return std::nullopt;
}

bool IniModel::change(std::string_view section, const char *key, const char *value) {
    const Change wanted{section, key, value};
    if (!wanted.is_sound())
        return false;
    if (!exists_ && !wanted.sets())
        return true;
    if (exists_ && wanted.sets() && find(section, key) == value)
        return true;
    // Any other change rewrites the whole file in the usual layout, but for what this change leaves out.
    const bool was_empty = !exists_ || is_empty();
    rewritten_ = true;
    ++revision_;
    without_blank_before_ = none;
    leading_blank_ = false;
    size_t position = section_of(section);
    if (wanted.sets()) {
        const std::string_view line = keep(fmt::format("{} = {}", key, value));
        if (position == none) {
            add_section(keep(fmt::format("[{}]", section)));
            sections_.back().lines.push_back(line);
            leading_blank_ = exists_ && was_empty;
            exists_ = true;
            return true;
        }
        exists_ = true;
        auto &lines = sections_[position].lines;
        const auto old =
            std::ranges::find_if(lines, [&](std::string_view l) { return value_in(l, key).has_value(); });
        if (old == lines.end())
            lines.push_back(line);
        else
            *old = line;
        return true;
    }
    if (position == none)
        return true;
    auto &lines = sections_[position].lines;
    if (key) {
        const auto old =
            std::ranges::find_if(lines, [&](std::string_view l) { return value_in(l, key).has_value(); });
        if (old != lines.end()) {
            lines.erase(old);
            return true;
        }
    } else if (position == 0) {
        lines.clear();
    } else {
        sections_[position].removed = true;
        auto &named = by_name_[to_lower(section)];
        named.erase(named.begin());
    }
    without_blank_before_ = next_after(position);
    return true;
}

void IniModel::clear() {
    ++revision_;
    original_.clear();
    exists_ = false;
    rewritten_ = false;
    added_lines_.clear();
    parse("");
}

std::string IniModel::text() const {
    if (!rewritten_)
        return original_;
    std::string out;
    if (leading_blank_)
        out += '\n';
    for (size_t position = 0; position < sections_.size(); ++position) {
        const Section &section = sections_[position];
        if (section.removed)
            continue;
        if (!section.header.empty()) {
            if (!out.empty() && position != without_blank_before_ && !(leading_blank_ && out == "\n"))
                out += '\n';
            out.append(section.header) += '\n';
        }
        for (const std::string_view line : section.lines)
            out.append(line) += '\n';
    }
    return out;
}

std::optional<std::string_view> find_ini_text_value(std::string_view text, std::string_view section,
                                                    std::string_view key) {
    return find_value(text, section, key);
}

bool is_sound_ini_change(std::string_view section, const char *key, const char *value) {
    return Change{section, key, value}.is_sound();
}

std::optional<std::string> change_ini_text(std::string_view text, bool exists, std::string_view section,
                                           const char *key, const char *value) {
    const Change change{section, key, value};
    if (!change.is_sound())
        return std::nullopt;
    return changed(text, exists, change);
}

} // namespace ostra
