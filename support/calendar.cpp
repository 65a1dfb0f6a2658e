#include "support/calendar.h"

namespace ostra {

LocalNow local_now() {
    const time_t now = time(nullptr);
    return {now, local_time(now)};
}

struct tm local_time(time_t moment) {
    struct tm fields {};
    localtime_r(&moment, &fields);
    return fields;
}

time_t normalise(struct tm &fields) {
    fields.tm_isdst = -1;
    return mktime(&fields);
}

struct tm days_after(struct tm day, int days) {
    day.tm_mday += days;
    normalise(day);
    return day;
}

time_t local_moment(int year, int month, int day, int hour, int minute, int second) {
    struct tm fields {
        .tm_sec = second, .tm_min = minute, .tm_hour = hour, .tm_mday = day, .tm_mon = month - 1,
        .tm_year = year - 1900
    };
    return normalise(fields);
}

} // namespace ostra
