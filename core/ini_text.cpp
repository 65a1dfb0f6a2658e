#include <ostra/core/ini_text.h>

#include "core/ini_engine.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <algorithm>
#include <fmt/core.h>

using namespace ostra;

namespace {

Status apply(std::string_view section, const char *key, const char *value, const char *path) {
    if (!path || !is_sound_ini_change(section, key, value))
        return Status::failure(EINVAL);
    const auto text = read_file(path);
    if (!text && text.error() != ENOENT)
        return text.status();
    const bool sets = key && value;
    if (!text && !sets)
        return {};
    if (text && sets && find_ini_text_value(*text, section, key) == value)
        return {};
    const auto changed = change_ini_text(text.value_or(""), text.has_value(), section, key, value);
    if (!changed)
        return Status::failure(EINVAL);
    return replace_file(path, *changed);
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
    if (const auto value = find_ini_text_value(*text, section.view(), key.view()))
        return std::string{*value};
    return Status::failure(ENXIO);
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
    return apply(or_empty(section), key, value, path) ? 1 : 0;
}

int ini_putl(const char *section, const char *key, long value, const char *path) {
    return key && ini_puts(section, key, std::to_string(value).c_str(), path);
}

int ini_putf(const char *section, const char *key, float value, const char *path) {
    return key && ini_puts(section, key, std::to_string(value).c_str(), path);
}
