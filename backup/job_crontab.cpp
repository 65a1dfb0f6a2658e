#include "backup/job_crontab.h"

#include "core/crontab.h"
#include "core/file_edit.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/text.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <fmt/format.h>
#include <ostra/core/crontab.h>
#include <unistd.h>

namespace ostra::backup {

namespace {

std::string without_marker(std::string_view text, std::string_view marker) {
    std::string kept;
    for (const std::string_view line : split_lines(text))
        if (!contains(line, marker))
            append_line(kept, line);
    return kept;
}

} // namespace

int rewrite_crontab(std::string_view marker, const std::vector<std::string> &lines) {
    const Status written = edit_file(
        crontab_file,
        [&](std::string_view text) {
            std::string kept = without_marker(text, marker);
            for (const std::string &line : lines)
                append_line(kept, line);
            return kept;
        },
        IfMissing::create);
    if (!written)
        return -EIO;
    return Reload_Crontab();
}

Status make_crontab_draft(std::string_view marker, std::string &path) {
    path = fmt::format("/tmp/{}.{}", getpid(), time(nullptr));
    // The name can be foreseen: whatever stands there is removed, and the draft is made anew for root alone.
    (void)remove_tree(path);
    const Fd draft{open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600)};
    if (!draft)
        return Status::from_errno();
    return write_all(draft.get(), without_marker(read_file_or_empty(crontab_file).value_or(""), marker));
}

Status add_to_crontab_draft(ZString path, std::string_view line) {
    return append_file(path, std::string{line} + "\n", 0600);
}

int install_crontab_draft(ZString path) {
    const auto text = read_file(path);
    (void)remove_file(path);
    if (!text || !edit_file(
                     crontab_file, [&](std::string_view) { return *text; }, IfMissing::create))
        return -EIO;
    return Reload_Crontab();
}

} // namespace ostra::backup
