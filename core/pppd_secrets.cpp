#include "core/pppd_secrets.h"

#include "core/file_edit.h"
#include "support/text.h"

namespace ostra {
namespace {

/// Removes the next word from `text`: a quoted one with its escapes undone, or one up to a blank.
std::string take_word(std::string_view &text) {
    text = trim_left(text, blanks);
    std::string word;
    if (!text.starts_with('"')) {
        const size_t end = std::min(text.find_first_of(blanks), text.size());
        word = text.substr(0, end);
        text.remove_prefix(end);
        return word;
    }
    text.remove_prefix(1);
    while (!text.empty() && text.front() != '"') {
        if (text.front() == '\\' && text.size() > 1)
            text.remove_prefix(1);
        word += text.front();
        text.remove_prefix(1);
    }
    if (!text.empty())
        text.remove_prefix(1);
    return word;
}

/// The second word of a line of a secrets file, quotes and escapes undone; empty for a comment.
std::string server_of_secret(std::string_view line) {
    if (trim_left(line, blanks).starts_with('#'))
        return "";
    take_word(line);
    return take_word(line);
}

} // namespace

std::string quoted_secret_word(std::string_view text) { return '"' + backslash_escape(text, "\\\"") + '"'; }

bool is_secret_text(std::string_view user, std::string_view password) {
    return !has_line_break(user) && !has_line_break(password) && !password.starts_with('@');
}

Status set_secret_line(ZString path, std::string_view server, std::string_view line) {
    return edit_file(
        path,
        [&](std::string_view text) {
            std::string edited;
            bool placed = false;
            for (const std::string_view old : split_lines(text)) {
                if (server_of_secret(old) != server)
                    append_line(edited, old);
                else if (!std::exchange(placed, true))
                    append_line(edited, line);
            }
            if (!placed)
                append_line(edited, line);
            return edited;
        },
        IfMissing::create, owner_only);
}

} // namespace ostra
