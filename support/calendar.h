#pragma once

#include <ctime>

// Local dates and times. Days are calendar days, so that a step across a daylight-saving change keeps the
// clock time.

namespace ostra {

struct LocalNow {
    time_t now;
    struct tm fields;
};
LocalNow local_now();

/// The same clock time `days` calendar days later; days past the end of a month carry into the next.
struct tm days_after(struct tm day, int days);
/// The moment of a local date and time, with daylight saving as it is on that day.
time_t local_moment(int year, int month, int day, int hour, int minute, int second = 0);
/// A moment's local date and time.
struct tm local_time(time_t moment);
/// The same in a record that mktime has normalised.
time_t normalise(struct tm &fields);

} // namespace ostra
