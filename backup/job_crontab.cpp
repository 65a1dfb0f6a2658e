#include "backup/job_crontab.h"

#include "core/crontab.h"
#include "core/file_edit.h"
#include "support/text.h"

#include <cerrno>
#include <ostra/core/crontab.h>

namespace ostra::backup {

int rewrite_crontab(std::string_view marker, const std::vector<std::string> &lines) {
    const Status written = edit_file(
        crontab_file,
        [&](std::string_view text) {
            std::string kept;
            for (const std::string_view line : split_lines(text))
                if (!contains(line, marker))
                    append_line(kept, line);
            for (const std::string &line : lines)
                append_line(kept, line);
            return kept;
        },
        IfMissing::create);
    if (!written)
        return -EIO;
    return Reload_Crontab();
}

} // namespace ostra::backup
