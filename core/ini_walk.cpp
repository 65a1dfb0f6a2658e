#include "core/ini_walk.h"

#include "support/text.h"

namespace ostra {

void walk_ini_lines(std::string_view text, const IniWalk &walk) {
    while (!text.empty()) {
        const std::string_view line = trim_left(take_line(text), " \t");
        if (line.starts_with('[')) {
            const size_t end = line.rfind(']');
            if (walk.section)
                walk.section(trim(line.substr(1, end == std::string_view::npos ? end : end - 1)));
        } else if (const auto pair = cut(line, "="); pair && walk.pair) {
            walk.pair(trim(pair->before), trim(pair->after));
        }
    }
}

} // namespace ostra
