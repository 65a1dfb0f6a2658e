#pragma once

#include <string>
#include <string_view>
#include <vector>

// The pieces of the cloud-sharing mail that do not depend on the unit.

namespace ostra {

/// A stretch of a template line: plain text, or the name of a token between two delimiters.
struct TemplatePiece {
    std::string_view text;
    bool token;
    bool operator==(const TemplatePiece &) const = default;
};

/// Splits a line into text and tokens. A delimiter without a partner on the line is plain text.
std::vector<TemplatePiece> template_pieces(std::string_view line, std::string_view delimiter);

/// The subject: the template with its first "%s" replaced by the sender's name, cut to 255 characters.
/// Nothing else in the template has a meaning.
std::string mail_subject_text(std::string_view subject_template, std::string_view sender);

/// True when a text can stand in a header between quotes or angle brackets.
bool fits_mail_header(std::string_view text);

} // namespace ostra
