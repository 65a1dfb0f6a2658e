/*
 * Reads facts about the unit from the INI file facts_file, writes changed ones back to it, and
 * logs calls as text lines in a separate journal. Facts go through the INI store in both
 * directions, while the journal is plain appended text.
 */
#include "platform/facts.h"

#include "platform/ini_store.h"
#include "support/file.h"
#include "support/text.h"

#include <fmt/core.h>

namespace ostra::platform {
namespace {

constexpr char journal_file[] = "/var/log/platform.journal";

std::string journal_word(std::string_view text) {
    if (!text.empty() && !contains_any(text, " \t\r\n\"\\"))
        return std::string{text};
    // Quotes and backslashes are escaped first; after the line breaks, that step would double the
    // backslash of each \n. An empty argument comes out as "" and so keeps its place in the line.
    return fmt::format("\"{}\"",
                       replace_all(replace_all(backslash_escape(text, "\"\\"), "\n", "\\n"), "\r", "\\r"));
}

} // namespace

std::string fact(std::string_view section, std::string_view key, std::string_view fallback) {
    return find_in_ini(facts_file, section, key).value_or(std::string{fallback});
}

int number_fact(std::string_view section, std::string_view key, int fallback) {
    const auto value = find_in_ini(facts_file, section, key);
    // The fallback serves a missing key; a stored value goes through leading_int whatever its
    // text.
    return value ? leading_int(*value) : fallback;
}

bool flag_fact(std::string_view section, std::string_view key, bool fallback) {
    return boolean_of(fact(section, key), fallback);
}

int remember(std::string_view section, std::string_view key, const Argument &value) {
    return edit_ini(facts_file, {std::string{section}, std::string{key}, value.text}) ? 0 : -1;
}

int journal(std::string_view call, const std::vector<Argument> &arguments) {
    std::string line{call};
    for (const Argument &argument : arguments)
        line.append(" ").append(journal_word(argument.text));
    return append_file(journal_file, line += '\n', 0600) ? 0 : -1;
}

} // namespace ostra::platform
