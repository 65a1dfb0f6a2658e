#pragma once

#include "support/zstring.h"

#include <regex.h>

namespace ostra {

/// A compiled POSIX regular expression; false when the pattern does not compile.
class Regex {
public:
    enum Syntax { basic = 0, extended = REG_EXTENDED };

    Regex(ZString pattern, Syntax syntax)
        : valid_{!pattern.is_null() && regcomp(&compiled_, pattern.c_str(), syntax | REG_NOSUB) == 0} {}
    ~Regex() {
        if (valid_)
            regfree(&compiled_);
    }
    Regex(const Regex &) = delete;
    Regex &operator=(const Regex &) = delete;

    explicit operator bool() const { return valid_; }
    /// True when the expression matches anywhere in `text`.
    bool finds(std::string_view text) const {
        return valid_ && regexec(&compiled_, std::string{text}.c_str(), 0, nullptr, 0) == 0;
    }

private:
    regex_t compiled_{};
    bool valid_;
};

} // namespace ostra
