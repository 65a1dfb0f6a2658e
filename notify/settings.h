#pragma once

#include "core/setting.h"

// How the settings of alerts are reported to callers.

namespace ostra {

/// The setting in a caller's buffer (its default when it is missing): 0, or -EINTR when it is empty.
inline int copy_or_eintr(const Text &setting, char *buffer, int size) {
    return buffer && size > 0 && setting.copy_to(buffer, size) > 0 ? 0 : -EINTR;
}

/// The usual result of the setters of numbers here.
constexpr int zero_or_minus_one(bool written) { return written ? 0 : -1; }

} // namespace ostra
