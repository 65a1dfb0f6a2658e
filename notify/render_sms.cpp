#include "notify/render_sms.h"

#include "support/text.h"

#include <cerrno>

namespace ostra {

std::string join_phone_number(std::string_view country_code, std::string_view phone) {
    std::string joined;
    for (const char c : country_code)
        if (c != '+' && c != '-')
            joined += c;
    return joined.append(trim_left(phone, "0"));
}

std::string encode_sms_text(std::string_view text) {
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case ' ':
        case '!':
        case '&':
            encoded += '+';
            break;
        case '~':
            encoded += "%7e";
            break;
        case '#':
            encoded += "%23";
            break;
        case '%':
            encoded += "%25";
            break;
        case '^':
            encoded += "%5e";
            break;
        case '"':
            encoded += "%22";
            break;
        case '`':
            encoded += "%60";
            break;
        default:
            encoded += c;
        }
    }
    return encoded;
}

std::string_view sms_field(const SmsFields &fields, std::string_view name, bool &known) {
    known = true;
    if (name == "UserName")
        return fields.user;
    if (name == "Password")
        return fields.password;
    if (name == "Other")
        return fields.other;
    if (name == "PhoneNumber")
        return fields.number;
    if (name == "Text")
        return fields.text;
    known = false;
    return {};
}

bool is_usable_sms_template(std::string_view url_template) {
    return contains(url_template, "PhoneNumber") && contains(url_template, "Text");
}

SmsUrl fill_sms_template(std::string_view url_template, const SmsFields &fields) {
    SmsUrl filled;
    const auto pieces = split_words(url_template, "@");
    for (size_t at = 0; at < pieces.size(); ++at) {
        if (at % 2 == 0) {
            filled.url += pieces[at];
            filled.shown += pieces[at];
            continue;
        }
        bool known = false;
        const std::string_view value = sms_field(fields, pieces[at], known);
        if (!known)
            return {.result = -ENOENT};
        filled.url += value;
        filled.shown += pieces[at] == "Password" ? std::string(value.size(), '*') : std::string{value};
    }
    return filled;
}

} // namespace ostra
