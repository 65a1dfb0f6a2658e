#pragma once

#include <string>
#include <string_view>

namespace ostra {

/// A borrowed, NUL-terminated text: the parameter type for whatever ends up in a C call.
/// It may be null, so that a caller's NULL travels on to the call that refuses it.
class ZString {
public:
    constexpr ZString(const char *text) : text_{text} {}
    ZString(const std::string &text) : text_{text.c_str()} {}

    constexpr const char *c_str() const { return text_; }
    constexpr bool is_null() const { return !text_; }
    /// The text; empty when null.
    constexpr std::string_view view() const { return text_ ? text_ : ""; }

private:
    const char *text_;
};

} // namespace ostra
