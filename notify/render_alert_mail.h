#pragma once

#include <optional>
#include <string>
#include <string_view>

// The alert mail's two forms: plain text, and the tokens of the HTML template.

namespace ostra {

/// What every alert mail of one call tells, gathered once.
struct AlertFacts {
    std::string server_name;
    std::string address;
    std::string date_time;
    std::string sender; ///< "Sender", or empty when it is unset or cannot be addressed
    int year = 0;
    bool maker_line = true; ///< the maker's name in the template's "ZAVO" token
};

/// The long form tells the unit's name, address, time and the level; the short one the body alone.
enum class AlertForm { with_level, without_level };

struct AlertMail {
    std::string_view subject;
    std::string_view body;
    std::string_view recipient;
    std::optional<std::string_view> level;
    AlertForm form = AlertForm::with_level;
};

/// The whole plain mail, headers first.
std::string render_plain_alert(const AlertFacts &facts, const AlertMail &mail);

/// The text of a template token; nothing for a token that is not known.
std::optional<std::string> alert_token(const AlertFacts &facts, const AlertMail &mail,
                                       std::string_view token);

} // namespace ostra
