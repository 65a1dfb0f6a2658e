#include <ostra/notify/storage_events.h>

#include "notify/log_engine.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <fmt/core.h>
#include <iterator>
#include <ostra/platform/hardware.h>

using namespace ostra;

namespace {

/// What follows the event number, in order.
enum class Arguments : unsigned char {
    drive,               ///< requester, drive
    temperature_change,  ///< requester, drive, old, new, unit
    temperature_set,     ///< requester, drive, temperature, unit
    schedule_type_first, ///< requester, drive, type (64 bits), day, hour, minute
    schedule_time_first, ///< requester, drive, hour, minute, type (64 bits), day
    temperature_alarm,   ///< drive, temperature, warning temperature
    test_result,         ///< drive, test type, status
};

/// Three message ids: for all drives, for a port of the unit, and for an enclosure and a port.
using MessageIds = std::array<const char *, 3>;

struct SmartRow {
    int event;
    Arguments arguments;
    int level;
    /// The text, or its forms: Celsius and Fahrenheit; daily, weekly and monthly; rapid and complete test.
    /// "{0}" is the drive's name.
    std::array<const char *, 3> texts;
    int notice_code; ///< 0: no notice; for test results the code is the status
    MessageIds ids{};
};

constexpr int info = LOG_EVENT_INFORMATION, warning = LOG_EVENT_WARNING;
constexpr MessageIds test_started{"MSG_SM_001", "MSG_SM_002", "MSG_SM_003"};
constexpr MessageIds test_results{"MSG_SM_004", "MSG_SM_005", "MSG_SM_006"};
constexpr MessageIds test_cancelled{"MSG_SM_007", "MSG_SM_008", "MSG_SM_009"};

#define SMART "[Disk S.M.A.R.T.] "
constexpr SmartRow smart_rows[] = {
    {1, Arguments::drive, info, {SMART "{0} Rapid Test started."}, 15, test_started},
    {3, Arguments::drive, info, {SMART "{0} Complete Test started."}, 15, test_started},
    {5,
     Arguments::temperature_change,
     info,
     {SMART "Changed {0} warning temperature from {1} ºC to {2} ºC.",
      SMART "Changed {0} warning temperature from {1} ºF to {2} ºF."},
     0},
    {6, Arguments::drive, info, {SMART "Disabled {0} warning temperature."}, 0},
    {7,
     Arguments::temperature_set,
     info,
     {SMART "Enabled {0} warning temperature to {1} ºC.", SMART "Enabled {0} warning temperature to {1} ºF."},
     0},
    {8, Arguments::drive, info, {SMART "Enabled {0} scheduled Rapid Test."}, 0},
    {9, Arguments::drive, info, {SMART "Disabled {0} scheduled Rapid Test."}, 0},
    {10, Arguments::drive, info, {SMART "Enabled {0} scheduled Complete Test."}, 0},
    {11, Arguments::drive, info, {SMART "Disabled {0} scheduled Complete Test."}, 0},
    {12,
     Arguments::schedule_type_first,
     info,
     {SMART "Changed {0} Scheduled Rapid Test to [Daily {1:02}:{2:02}].",
      SMART "Changed {0} Scheduled Rapid Test to [Weekly {1:02}:{2:02} on {3}].",
      SMART "Changed {0} Scheduled Rapid Test to [Monthly {1:02}:{2:02} on day {3}]."},
     0},
    {13,
     Arguments::schedule_time_first,
     info,
     {SMART "Changed {0} Scheduled Complete Test to [Daily {1:02}:{2:02}].",
      SMART "Changed {0} Scheduled Complete Test to [Weekly {1:02}:{2:02} on {3}].",
      SMART "Changed {0} Scheduled Complete Test to [Monthly {1:02}:{2:02} on day {3}]."},
     0},
    {14, Arguments::drive, warning, {SMART "{0} Rapid Test was cancelled."}, 2, test_cancelled},
    {15, Arguments::drive, warning, {SMART "{0} Complete Test was cancelled."}, 2, test_cancelled},
    {16,
     Arguments::temperature_alarm,
     warning,
     {SMART "{0} temperature is {1} ºC, {0} warning temperature is {2} ºC.",
      SMART "{0} temperature is {1} ºF, {0} warning temperature is {2} ºF."},
     0},
    {17,
     Arguments::test_result,
     info,
     {SMART "{0} Rapid Test result: {1}.", SMART "{0} Complete Test result: {1}."},
     1,
     test_results},
    {18, Arguments::drive, warning, {SMART "{0} Rapid Test aborted because another test is running"}, 0},
    {19, Arguments::drive, warning, {SMART "{0} Complete Test aborted because another test is running"}, 0},
};
#undef SMART

constexpr int all_drives = -1, all_hard_drives = -2, all_solid_state_drives = -3;
constexpr int fahrenheit = 2;
constexpr int complete_test = 2;
constexpr int storage_category = 1;
constexpr size_t requester_room = 64;
constexpr const char *weekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                    "Thursday", "Friday", "Saturday"};

const SmartRow *smart_row(int event) {
    const auto found = std::ranges::find(smart_rows, event, &SmartRow::event);
    return found != std::end(smart_rows) ? &*found : nullptr;
}

constexpr int enclosure_of(int drive) {
    return static_cast<int>((static_cast<uint32_t>(drive) >> 16) & 0xffff);
}
constexpr int port_of(int drive) { return static_cast<int>(static_cast<uint32_t>(drive) & 0xffff); }

std::string smart_drive_name(int drive) {
    switch (drive) {
    case all_drives:
        return "All Drives";
    case all_hard_drives:
        return "All Hard Drives";
    case all_solid_state_drives:
        return "All Solid State Drives";
    default:
        char name[32] = "";
        PD_Get_Log_Name(enclosure_of(drive), port_of(drive), name, sizeof name);
        return {name, strnlen(name, sizeof name - 1)};
    }
}

struct DriveParameters {
    std::string text;
    int count;
    const char *id;
};

DriveParameters smart_drive_params(int drive, const MessageIds &ids) {
    if (drive == all_drives)
        return {"All Drives", 0, ids[0]};
    if (enclosure_of(drive) != 0)
        return {fmt::format("{};{}", enclosure_of(drive), port_of(drive)), 2, ids[2]};
    return {std::to_string(port_of(drive)), 1, ids[1]};
}

/// A text of a caller's record, up to its NUL and at most `room` characters.
template <size_t size>
std::string_view requester_text(const char (&field)[size]) {
    return {field, strnlen(field, std::min(size, requester_room))};
}

struct SmartEvent {
    const SMART_LOG_REQUESTER *requester = nullptr;
    int drive = 0;
    int values[4] = {};
    uint64_t type = 0;
};

SmartEvent take_arguments(Arguments arguments, va_list list) {
    SmartEvent event;
    if (arguments != Arguments::temperature_alarm && arguments != Arguments::test_result)
        event.requester = va_arg(list, const SMART_LOG_REQUESTER *);
    event.drive = va_arg(list, int);
    int *value = event.values;
    switch (arguments) {
    case Arguments::drive:
        break;
    case Arguments::temperature_change:
        for (int i = 0; i < 3; ++i)
            *value++ = va_arg(list, int);
        break;
    case Arguments::temperature_set:
    case Arguments::temperature_alarm:
    case Arguments::test_result:
        for (int i = 0; i < 2; ++i)
            *value++ = va_arg(list, int);
        break;
    case Arguments::schedule_type_first: // day, hour, minute
        event.type = va_arg(list, uint64_t);
        for (int i = 0; i < 3; ++i)
            *value++ = va_arg(list, int);
        break;
    case Arguments::schedule_time_first: // hour, minute, then the day after the type
        event.values[1] = va_arg(list, int);
        event.values[2] = va_arg(list, int);
        event.type = va_arg(list, uint64_t);
        event.values[0] = va_arg(list, int);
        break;
    }
    return event;
}

int result_level(int status) {
    if (status >= 3 && status <= 8)
        return LOG_EVENT_ERROR;
    return status == 1 || status == 2 ? LOG_EVENT_WARNING : LOG_EVENT_INFORMATION;
}

std::string schedule_text(const SmartRow &row, const std::string &name, const SmartEvent &event) {
    const int day = event.values[0], hour = event.values[1], minute = event.values[2];
    switch (event.type) {
    case 0:
        return fmt::format(fmt::runtime(row.texts[0]), name, hour, minute);
    case 1:
        return day >= 0 && day < 7
                   ? fmt::format(fmt::runtime(row.texts[1]), name, hour, minute, weekdays[day])
                   : std::string{};
    case 2:
        return fmt::format(fmt::runtime(row.texts[2]), name, hour, minute, day);
    default:
        return {};
    }
}

std::string smart_text(const SmartRow &row, const std::string &name, const SmartEvent &event) {
    const int *values = event.values;
    switch (row.arguments) {
    case Arguments::drive:
        return fmt::format(fmt::runtime(row.texts[0]), name);
    case Arguments::temperature_change:
        return fmt::format(fmt::runtime(row.texts[values[2] == fahrenheit]), name, values[0], values[1]);
    case Arguments::temperature_set:
        return fmt::format(fmt::runtime(row.texts[values[1] == fahrenheit]), name, values[0]);
    case Arguments::schedule_type_first:
    case Arguments::schedule_time_first:
        return schedule_text(row, name, event);
    case Arguments::temperature_alarm: {
        if (GetTemperatureType() != fahrenheit)
            return fmt::format(fmt::runtime(row.texts[0]), name, values[0], values[1]);
        return fmt::format(fmt::runtime(row.texts[1]), name,
                           CelsiusToFahrenheit(static_cast<int8_t>(values[0])),
                           CelsiusToFahrenheit(static_cast<int8_t>(values[1])));
    }
    case Arguments::test_result:
        GetTempatureCelsiusHD(event.drive);
        GetTemperatureType();
        return fmt::format(fmt::runtime(row.texts[values[0] == complete_test]), name,
                           sts_str[get_stsstr_idx(values[1])]);
    }
    return {};
}

void write_smart_event(const SmartRow &row, const SmartEvent &event) {
    const std::string name = smart_drive_name(event.drive);
    const std::string text = smart_text(row, name, event);
    const bool is_result = row.arguments == Arguments::test_result;
    const int level = is_result ? result_level(event.values[1]) : row.level;
    const std::string user{event.requester ? requester_text(event.requester->user) : ""};
    const std::string address{event.requester ? requester_text(event.requester->address) : ""};
    const Origin origin{user.c_str(), address.c_str(), ""};
    log_engine_entry(level, text, origin);
    if (row.notice_code == 0)
        return;
    const DriveParameters parameters = smart_drive_params(event.drive, row.ids);
    const int code = is_result ? event.values[1] : row.notice_code;
    send_centre_notice(level,
                       {storage_category, name, code, parameters.id, parameters.count, parameters.text, text},
                       origin);
}

} // namespace

void ZSmart_Write_Log(int event, ...) {
    const SmartRow *row = smart_row(event);
    if (!row)
        return log_engine_entry(LOG_EVENT_ERROR, "Unknown error.");
    va_list list;
    va_start(list, event);
    const SmartEvent taken = take_arguments(row->arguments, list);
    va_end(list);
    write_smart_event(*row, taken);
}
