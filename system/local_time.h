#pragma once

#include <ctime>

namespace ostra {

/// The calendar time of `t` in the process's zone.
inline struct tm local_time(time_t t) {
    struct tm local {};
    localtime_r(&t, &local);
    return local;
}

} // namespace ostra
