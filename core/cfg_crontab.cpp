#include <ostra/core/crontab.h>

#include "core/crontab.h"
#include "core/file_edit.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/regex.h"
#include "support/text.h"

using namespace ostra;

namespace {

// Callers escape their lines as if for a shell's double quotes.
std::string unescaped(std::string_view line) {
    std::string plain;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && contains_any(line.substr(i + 1, 1), "$`\"\\"))
            ++i;
        plain += line[i];
    }
    return plain;
}

} // namespace

int Add_Entry_To_Crondtab(const char *line) {
    const std::string entry = unescaped(trim_right(or_empty(line), "\n"));
    if (!line || has_line_break(entry))
        return -1;
    const auto append = [&](std::string_view text) {
        std::string table{text};
        append_line(table, entry);
        return table;
    };
    return edit_file(crontab_file, append, IfMissing::create) ? 0 : -1;
}

int Remove_Cmd_From_Crontab(const char *pattern) {
    const Regex marker{pattern, Regex::basic};
    return marker && remove_lines(crontab_file, [&](std::string_view line) { return marker.finds(line); })
               ? 0
               : -1;
}

int Mark_Cmd_From_Crontab(const char *pattern) {
    const Regex marker{pattern, Regex::basic};
    const auto comment_out = [&](std::string_view line) {
        return std::string{line.starts_with('#') || marker.finds(line) ? "#" : ""}.append(
            trim_left(line, "#"));
    };
    return marker && edit_lines(crontab_file, comment_out) ? 0 : -1;
}

int Reload_Crontab() {
    return Command{"/usr/bin/crontab", crontab_file, "-c", "/tmp/cron/crontabs"}
        .keep_output()
        .run()
        .wait_status();
}
