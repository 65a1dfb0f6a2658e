#include "notify/render_alert_mail.h"

#include "notify/render_mail.h"
#include "support/base64.h"

#include <fmt/format.h>

namespace ostra {
namespace {

/// The encoded word of the subject has room for 511 characters, which 381 bytes fill.
constexpr size_t max_encoded_subject = 381;

std::string level_text(const AlertMail &mail) { return one_line(mail.level.value_or("")); }

std::string facts_as_html(const AlertFacts &facts, const AlertMail &mail) {
    std::string html = fmt::format("<p>Server Name: {}<br>IP Address: {}<br>Date/Time: {}<br>",
                                   facts.server_name, facts.address, facts.date_time);
    if (mail.level)
        html += fmt::format("Level: {}<br>", level_text(mail));
    return html + "<br>";
}

} // namespace

std::string render_plain_alert(const AlertFacts &facts, const AlertMail &mail) {
    const std::string_view sender = facts.sender.empty() ? mail.recipient : std::string_view{facts.sender};
    std::string text = fmt::format("To: {}\nSubject: {}\nFrom: {}\n", name_and_address(mail.recipient),
                                   one_line(mail.subject), name_and_address(sender));
    if (mail.form == AlertForm::with_level) {
        text += fmt::format("\n Server Name: {}\n IP Address: {}\n Date/Time: {}\n ", facts.server_name,
                            facts.address, facts.date_time);
        if (mail.level)
            text += "Level: " + level_text(mail);
    }
    return text + fmt::format("\n {}\n ", mail.body);
}

std::optional<std::string> alert_token(const AlertFacts &facts, const AlertMail &mail,
                                       std::string_view token) {
    if (token == "MAIL_TO")
        return name_and_address(mail.recipient);
    if (token == "MAIL_FROM")
        return name_and_address(facts.sender.size() > 1 ? std::string_view{facts.sender} : mail.recipient);
    if (token == "MAIL_SUBJECT")
        return "=?UTF-8?B?" + base64_encode(one_line(mail.subject.substr(0, max_encoded_subject))) + "?=";
    if (token == "MAIL_SUBJECT_TXT")
        return one_line(mail.subject);
    if (token == "YEAR")
        return fmt::format("{:04d}", facts.year);
    if (token == "ZAVO")
        return facts.maker_line ? "ZAVO Systems, Inc." : "";
    if (token == "CONTENT")
        return (mail.form == AlertForm::with_level ? facts_as_html(facts, mail) : "<p>") +
               std::string{mail.body} + "<p>";
    return std::nullopt;
}

} // namespace ostra
