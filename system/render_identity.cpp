/*
 * Rebuilds a hosts text line by line; a line whose first word equals the address exactly is
 * replaced whole, aliases included, and without a match none is added.
 */
#include "system/render_identity.h"

#include "support/text.h"

#include <fmt/core.h>

namespace ostra {

std::string render_hosts(std::string_view hosts, std::string_view address, std::string_view name) {
    std::string text;
    for (const std::string_view line : split_lines(hosts)) {
        const auto fields = split_words(line, blanks);
        if (!fields.empty() && fields.front() == address)
            text += fmt::format("{}\t\t{}\t\t{}\n", address, name, name);
        else
            append_line(text, line);
    }
    return text;
}

} // namespace ostra
