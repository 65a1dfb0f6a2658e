#include "core/file_edit.h"

#include "support/file.h"
#include "support/text.h"

#include <ostra/platform/locks.h>

namespace ostra {

FileLock::FileLock(ZString path, Mode mode)
    : path_{path.view()}, held_{NAS_File_Lock(path.c_str(), mode) != 0} {}

FileLock::~FileLock() {
    if (held_)
        NAS_File_Unlock(path_.c_str());
}

Status edit_file(ZString path, const std::function<std::string(std::string_view)> &edit, IfMissing if_missing,
                 const Permissions &permissions) {
    const FileLock lock{path, FileLock::write};
    if (!lock)
        return Status::failure(ENOLCK);
    const auto text = if_missing == IfMissing::create ? read_file_or_empty(path) : read_file(path);
    return text ? replace_file(path, edit(*text), permissions) : text.status();
}

Status edit_lines(ZString path, const std::function<std::optional<std::string>(std::string_view)> &edit) {
    return edit_file(path, [&](std::string_view text) {
        std::string edited;
        for (const std::string_view line : split_lines(text))
            if (const auto kept = edit(line))
                append_line(edited, *kept);
        return edited;
    });
}

Status remove_lines(ZString path, const std::function<bool(std::string_view)> &is_unwanted) {
    return edit_lines(path, [&](std::string_view line) {
        return is_unwanted(line) ? std::nullopt : std::optional<std::string>{line};
    });
}

} // namespace ostra
