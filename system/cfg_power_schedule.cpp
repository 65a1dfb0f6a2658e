#include <ostra/system/power_schedule.h>

#include "core/events.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "system/schedule_store.h"

#include <algorithm>
#include <climits>
#include <fmt/core.h>

using namespace ostra;

static_assert(sizeof(SB_ACTION) == 36 && sizeof(SB_ACTION_LIST) == 4 + 15 * 36);

const char *action_type[5] = {"", "Shut down", "Restart", "Start up", "Sleep"};
const char *schedule_type[12] = {"",
                                 "Weekdays",
                                 "Weekends",
                                 "Daily",
                                 "Every Monday",
                                 "Every Tuesday",
                                 "Every Wednesday",
                                 "Every Thursday",
                                 "Every Friday",
                                 "Every Saturday",
                                 "Every Sunday",
                                 "One Time"};

namespace {

constexpr Number postpone{schedule_section, "Wait RR", 0, schedule_file};

/// The fields of an action as they are stored, in the order in which they are written.
struct Field {
    const char *name;
    int fallback;
    int SB_ACTION::*member;
    bool first_generation; ///< one of the five fields that Get_SB_Action and Set_SB_Action handle
};
constexpr Field enabled_field{"Enabled", 0, &SB_ACTION::enabled, true};
constexpr Field fields[] = {
    enabled_field,
    {"Action Type", 3, &SB_ACTION::action_type, true},
    {"Schedule Type", 3, &SB_ACTION::schedule_type, true},
    {"One Time year", 0, &SB_ACTION::year, false},
    {"One Time month", 0, &SB_ACTION::month, false},
    {"One Time day", 0, &SB_ACTION::day, false},
    {"Schedule Hours", 7, &SB_ACTION::hour, true},
    {"Schedule Mins", 0, &SB_ACTION::min, true},
    {"Uname", 1, &SB_ACTION::uname, false},
};

std::string field_key(int n, const char *name) { return fmt::format("Action {} {}", n, name); }

Number action_field(const Field &field, const std::string &key) {
    return Number{schedule_section, key, field.fallback, schedule_file};
}

int write_field(int n, const Field &field, int value) {
    const std::string key = field_key(n, field.name);
    return action_field(field, key).set(value);
}

/// An action whose keys are all missing.
SB_ACTION default_action() {
    SB_ACTION action{};
    for (const Field &field : fields)
        action.*field.member = field.fallback;
    return action;
}

bool same_but_id(const SB_ACTION &a, const SB_ACTION &b) {
    return std::ranges::all_of(fields, [&](const Field &field) {
        return field.member == &SB_ACTION::uname || a.*field.member == b.*field.member;
    });
}

/// The names that the notification centre knows the types by.
constexpr int first_action_name = 17, first_schedule_name = 21, one_time_name = 36, schedule_name = 31;
constexpr int enabled_notice = 15, disabled_notice = 16, one_time_notice = 37;

std::string name_of(int (*convert)(int, char *, int), int type) {
    char name[257] = "";
    convert(type, name, sizeof name);
    return name;
}

void tell_of(const SB_ACTION &action, bool with_date) {
    const std::string what = name_of(_convert_nc_action_type, action.action_type);
    const char *origin = A007_list[schedule_name].name;
    if (!action.enabled) {
        send_notice(A007_list[disabled_notice], origin, what);
        return;
    }
    const std::string when = name_of(_convert_nc_schedule_type, action.schedule_type);
    const std::string hour = fmt::format("{:02d}", action.hour), minute = fmt::format("{:02d}", action.min);
    if (with_date && action.schedule_type == SB_ONE_TIME)
        send_notice(A007_list[one_time_notice], origin, what, when,
                    fmt::format("{:04d}-{:02d}-{:02d}", action.year, action.month, action.day), hour, minute);
    else
        send_notice(A007_list[enabled_notice], origin, what, when, hour, minute);
}

int copy_name(int first_code, int type, char *buf, int size) {
    if (!buf || size <= 0)
        return -1;
    copy_text(buf, size, A007_list[first_code + type - 1].name);
    return 0;
}

} // namespace

namespace ostra {

SB_ACTION read_action(const IniFile &schedule, int n) {
    SB_ACTION action{};
    for (const Field &field : fields) {
        const std::string key = field_key(n, field.name);
        action.*field.member = action_field(field, key).get(schedule);
    }
    return action;
}

std::vector<SB_ACTION> read_actions(const IniFile &schedule) {
    std::vector<SB_ACTION> actions;
    const int count = std::min(action_count.get(schedule), int{SB_MAX_ACTIONS});
    for (int n = 1; n <= count; ++n)
        actions.push_back(read_action(schedule, n));
    return actions;
}

} // namespace ostra

int Enable_Sch_boot(int n, int value) { return write_field(n, enabled_field, value); }
int Is_SB_Enabled(int n) { return read_action(IniFile{schedule_file}, n).enabled; }
int Set_Action_Count(int count) { return action_count.set(count); }
int Get_Action_Count() { return action_count.get(); }
int Set_Schedule_Enabled(int value) { return schedule_enabled.set(value); }
int Get_Schedule_Enabled() { return schedule_enabled.get(); }
int Set_Postpone_Schedule_Enabled(int value) { return postpone.set(value); }
int Get_Postpone_Schedule_Enabled() { return postpone.get(); }

void Get_SB_Action(int n, int *enabled, int *type, int *repeat, int *hours, int *mins) {
    const SB_ACTION action = read_action(IniFile{schedule_file}, n);
    store(enabled, action.enabled);
    store(type, action.action_type);
    store(repeat, action.schedule_type);
    store(hours, action.hour);
    store(mins, action.min);
}

int Set_SB_Action(int n, int enabled, int type, int repeat, int hours, int mins) {
    SB_ACTION action = read_action(IniFile{schedule_file}, n);
    const SB_ACTION old = action;
    action.enabled = enabled, action.action_type = type, action.schedule_type = repeat;
    action.hour = hours, action.min = mins;
    if (same_but_id(old, action))
        return 0;
    bool written = true;
    for (const Field &field : fields)
        if (field.first_generation)
            written = write_field(n, field, action.*field.member) && written;
    tell_of(action, false);
    return written ? 0 : -1;
}

int Get_SB_Action_V2(int n, SB_ACTION *out) {
    if (!out)
        return -1;
    *out = read_action(IniFile{schedule_file}, n);
    return 0;
}

int Set_SB_Action_V2(int n, SB_ACTION action) {
    if (same_but_id(read_action(IniFile{schedule_file}, n), action))
        return 0;
    for (const Field &field : fields)
        if (!write_field(n, field, action.*field.member))
            return -1;
    tell_of(action, true);
    return 0;
}

int Get_SB_New_Uname() {
    int largest = 0;
    for (const SB_ACTION &action : read_actions(IniFile{schedule_file}))
        largest = std::max(largest, action.uname);
    return largest < INT_MAX ? std::max(largest + 1, 1) : INT_MAX;
}

int Get_SB_Action_By_Uname(int uname, SB_ACTION *out) {
    if (!out)
        return 0;
    const std::vector<SB_ACTION> actions = read_actions(IniFile{schedule_file});
    const auto found = std::ranges::find(actions, uname, &SB_ACTION::uname);
    *out = found == actions.end() ? default_action() : *found;
    return found == actions.end() ? 0 : static_cast<int>(found - actions.begin()) + 1;
}

int _convert_nc_action_type(int type, char *buf, int size) {
    return type >= SB_SHUT_DOWN && type <= SB_SLEEP ? copy_name(first_action_name, type, buf, size) : -1;
}

int _convert_nc_schedule_type(int type, char *buf, int size) {
    if (type == SB_ONE_TIME)
        return copy_name(one_time_name, 1, buf, size);
    return type >= SB_WEEKDAYS && type <= SB_EVERY_SUNDAY ? copy_name(first_schedule_name, type, buf, size)
                                                          : -1;
}
