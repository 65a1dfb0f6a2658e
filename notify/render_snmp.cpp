#include "notify/render_snmp.h"

#include "support/text.h"

#include <fmt/core.h>

namespace ostra {
namespace {

std::string_view first_word(std::string_view line) { return line.substr(0, line.find(' ')); }

} // namespace

std::string set_directives(std::string_view text, std::span<const Directive> directives) {
    std::vector<bool> placed(directives.size(), false);
    std::string result;
    for (const std::string_view line : split_lines(text)) {
        const std::string_view word = first_word(line);
        if (word.empty())
            continue;
        size_t index = 0;
        while (index < directives.size() && directives[index].key != word)
            ++index;
        if (index == directives.size()) {
            result.append(line) += '\n';
            continue;
        }
        result += fmt::format("{} {}\n", directives[index].key, directives[index].value);
        placed[index] = true;
    }
    for (size_t index = 0; index < directives.size(); ++index)
        if (!placed[index])
            result += fmt::format("{} {}\n", directives[index].key, directives[index].value);
    return result;
}

std::optional<std::string> directive_value(std::string_view text, std::string_view key) {
    for (const std::string_view line : split_lines(text)) {
        if (first_word(line) != key)
            continue;
        const std::string_view rest = trim_left(line, " \t");
        const size_t blank = rest.find(' ');
        return std::string{blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1)};
    }
    return std::nullopt;
}

std::string render_snmp_user(const SnmpUser &user) {
    std::string text = fmt::format("createUser {}", user.name);
    if (user.auth_type == 1 || user.auth_type == 2)
        text += fmt::format(" {} \"{}\"", user.auth_protocol, user.auth_key);
    if (user.auth_type == 2)
        text += fmt::format(" {} \"{}\"", user.priv_protocol, user.priv_key);
    return text;
}

std::optional<std::string> engine_id_in(std::string_view state) {
    std::optional<std::string> found;
    for (const std::string_view line : split_lines(state)) {
        if (!line.starts_with("usmUser "))
            continue;
        const auto words = split_words(line, " \t");
        if (words.size() >= 4)
            found = std::string{words[3]};
    }
    return found;
}

} // namespace ostra
