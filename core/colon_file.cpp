#include "core/colon_file.h"

#include "core/file_edit.h"
#include "support/file.h"
#include "support/text.h"

namespace ostra::colon_file {

namespace {

/// The lines of a text, each with its line feed when it has one.
std::vector<std::string_view> raw_lines(std::string_view text) {
    std::vector<std::string_view> found;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const size_t length = end == std::string_view::npos ? text.size() : end + 1;
        found.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return found;
}

/// A line as it is added to a file's text: after a line feed when the last line has none, which would
/// otherwise run into it.
std::string added(std::string_view text, std::string_view line) {
    std::string piece = !text.empty() && !text.ends_with('\n') ? "\n" : "";
    return piece.append(line);
}

} // namespace

std::vector<std::string_view> fields(std::string_view line) {
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    return split_words(line, ":");
}

bool breaks_record(std::string_view text) { return contains_any(text, ":\r\n"); }

Result<std::vector<std::string>> lines(ZString path) {
    const auto text = read_file(path);
    if (!text)
        return text.status();
    std::vector<std::string> found;
    for (const std::string_view line : raw_lines(*text))
        found.emplace_back(line);
    return found;
}

Status append(ZString path, std::string_view line, mode_t mode_if_new) {
    const FileLock lock{path, FileLock::write};
    if (!lock)
        return Status::failure(ENOLCK);
    const auto text = read_file_or_empty(path);
    if (!text)
        return text.status();
    return append_file(path, added(*text, line), mode_if_new);
}

int append_checked(ZString path, const std::function<int(const std::vector<std::string_view> &lines)> &check,
                   std::string_view line, mode_t mode_if_new) {
    const FileLock lock{path, FileLock::write};
    if (!lock)
        return -1;
    const auto text = read_file_or_empty(path);
    if (!text)
        return -1;
    if (const int refused = check(raw_lines(*text)))
        return refused;
    return append_file(path, added(*text, line), mode_if_new) ? 0 : -1;
}

Rewrite rewrite(ZString path, const Edit &edit, const Permissions &permissions) {
    const FileLock lock{path, FileLock::write};
    if (!lock)
        return Rewrite::unreadable;
    const auto text = read_file(path);
    if (!text)
        return Rewrite::unreadable;
    const auto edited = edit(raw_lines(*text));
    if (!edited)
        return Rewrite::unchanged;
    return replace_file(path, *edited, permissions) ? Rewrite::done : Rewrite::failed;
}

Replaced replace_first(const std::vector<std::string_view> &lines,
                       const std::function<Line(std::string_view line)> &kind,
                       const std::function<std::string(std::string_view line)> &replacement) {
    Replaced replaced{{}, false};
    size_t size = 0;
    for (const std::string_view line : lines)
        size += line.size();
    replaced.text.reserve(size);
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line line = kind(lines[i]);
        if (line == Line::target) {
            replaced.text += replacement(lines[i]);
            for (++i; i < lines.size(); ++i)
                replaced.text += lines[i];
            replaced.found = true;
            break;
        }
        if (line == Line::other)
            replaced.text += lines[i];
    }
    return replaced;
}

int result_of(Rewrite rewrite, int unreadable, int not_found) {
    switch (rewrite) {
    case Rewrite::done:
        return 0;
    case Rewrite::unreadable:
        return unreadable;
    case Rewrite::unchanged:
        return not_found;
    case Rewrite::failed:
        return -1;
    }
    return -1;
}

} // namespace ostra::colon_file
