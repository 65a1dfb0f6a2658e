#pragma once

#include <string>
#include <string_view>

// The SMS gateway's URL, from a provider's template.

namespace ostra {

/// The country code without '+' and '-', then the number without its leading zeros.
std::string join_phone_number(std::string_view country_code, std::string_view phone);

/// The message as the gateways take it in a URL: blanks, '!' and '&' as '+', and six other characters
/// as "%xx"; the rest as it is.
std::string encode_sms_text(std::string_view text);

/// The values of a template's fields.
struct SmsFields {
    std::string_view user;
    std::string_view password;
    std::string_view other;
    std::string_view number;
    std::string_view text; ///< encoded already
};

/// One field's value; `known` is false for a name that is not a field.
std::string_view sms_field(const SmsFields &fields, std::string_view name, bool &known);

/// A template is usable when it holds both "PhoneNumber" and "Text".
bool is_usable_sms_template(std::string_view url_template);

struct SmsUrl {
    int result = 0;    ///< 0, or -ENOENT for a field that is not known
    std::string url;   ///< as fetched
    std::string shown; ///< with the password's place in asterisks
};

/// Fills a usable template: it alternates literal and field, the pieces between runs of '@'.
SmsUrl fill_sms_template(std::string_view url_template, const SmsFields &fields);

} // namespace ostra
