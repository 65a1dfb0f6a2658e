#include <ostra/core/ini_text.h>

#include "core/ini_engine.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <fmt/core.h>

using namespace ostra;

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

Status apply(const Change &change, const char *path) {
    if (!path || !change.is_sound())
        return Status::failure(EINVAL);
    const auto text = read_file(path);
    if (!text && text.error() != ENOENT)
        return text.status();
    if (!text && !change.sets())
        return {};
    if (text && change.sets() && find_value(*text, change.section, change.key) == change.value)
        return {};
    return replace_file(path, changed(text.value_or(""), text.has_value(), change));
}

/// The beginning of a value, which is all that a number is read from; nothing when it is empty.
std::optional<std::string> number_text(const char *section, const char *key, const char *path) {
    char text[64];
    return ini_gets(section, key, "", text, sizeof text, path, nullptr, nullptr) > 0
               ? std::optional<std::string>{text}
               : std::nullopt;
}

} // namespace

Result<std::string> ostra::read_ini_value(ZString path, ZString section, ZString key) {
    const auto text = key.is_null() ? Status::failure(EINVAL) : read_file(path);
    if (!text)
        return text.status();
    if (const auto value = find_value(*text, section.view(), key.view()))
        return std::string{*value};
    return Status::failure(ENXIO);
}

std::optional<std::string_view> ostra::find_ini_text_value(std::string_view text, std::string_view section,
                                                           std::string_view key) {
    return find_value(text, section, key);
}

std::optional<std::string> ostra::change_ini_text(std::string_view text, bool exists,
                                                  std::string_view section, const char *key,
                                                  const char *value) {
    const Change change{section, key, value};
    if (!change.is_sound())
        return std::nullopt;
    return changed(text, exists, change);
}

int ini_gets(const char *section, const char *key, const char *fallback, char *buffer, int size,
             const char *path, int *found, int *value_length) {
    if (!key || size < 0)
        return 0;
    const auto value = read_ini_value(path, section, key);
    if (value) {
        store(found, 1);
        store(value_length, value->size());
    }
    return std::max(0, copy_text(buffer, size, value ? *value : or_empty(fallback)));
}

long ini_getl(const char *section, const char *key, long fallback, const char *path) {
    const auto text = number_text(section, key, path);
    return text ? leading_integer(*text) : fallback;
}

float ini_getf(const char *section, const char *key, float fallback, const char *path) {
    const auto text = number_text(section, key, path);
    return text ? static_cast<float>(std::strtod(text->c_str(), nullptr)) : fallback;
}

int ini_getbool(const char *section, const char *key, int fallback, const char *path) {
    const std::string initial = number_text(section, key, path).value_or("").substr(0, 1);
    if (contains_any(initial, "1TtYy"))
        return 1;
    return contains_any(initial, "0FfNn") ? 0 : fallback;
}

int ini_puts(const char *section, const char *key, const char *value, const char *path) {
    return apply({or_empty(section), key, value}, path) ? 1 : 0;
}

int ini_putl(const char *section, const char *key, long value, const char *path) {
    return key && ini_puts(section, key, std::to_string(value).c_str(), path);
}

int ini_putf(const char *section, const char *key, float value, const char *path) {
    return key && ini_puts(section, key, std::to_string(value).c_str(), path);
}
