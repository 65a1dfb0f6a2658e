#include "netservices/render_cloud_mail.h"

#include "support/text.h"

namespace ostra {

std::vector<TemplatePiece> template_pieces(std::string_view line, std::string_view delimiter) {
    std::vector<TemplatePiece> pieces;
    if (delimiter.empty())
        return {{line, false}};
    while (!line.empty()) {
        const size_t opening = line.find(delimiter);
        const size_t closing =
            opening == std::string_view::npos ? opening : line.find(delimiter, opening + delimiter.size());
        if (closing == std::string_view::npos) {
            pieces.push_back({line, false});
            break;
        }
        if (opening > 0)
            pieces.push_back({line.substr(0, opening), false});
        const size_t name = opening + delimiter.size();
        pieces.push_back({line.substr(name, closing - name), true});
        line.remove_prefix(closing + delimiter.size());
    }
    return pieces;
}

std::string mail_subject_text(std::string_view subject_template, std::string_view sender) {
    constexpr size_t longest_subject = 255;
    std::string subject{subject_template};
    if (const size_t at = subject.find("%s"); at != std::string::npos)
        subject.replace(at, 2, sender);
    subject.resize(std::min(subject.size(), longest_subject));
    return subject;
}

bool fits_mail_header(std::string_view text) { return !contains_any(text, "\"<>,\r\n"); }

} // namespace ostra
