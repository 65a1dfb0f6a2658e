#pragma once

#include <cstdio>
#include <string_view>

namespace ostra {

/// Passes a program's answer through to the caller's standard output, as it was printed.
inline void print_through(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

} // namespace ostra
