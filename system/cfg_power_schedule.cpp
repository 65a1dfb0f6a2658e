#include <ostra/system/power_schedule.h>

#include "core/events.h"
#include "core/record.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "system/schedule_store.h"

#include <algorithm>
#include <climits>
#include <cstring>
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

/// The place of action n's keys: "Action <n> <field>".
Place action_place(int n) { return {.section = "", .prefix = fmt::format("Action {} ", n)}; }

constexpr Key action_key(const char *name) { return Key{schedule_section, name, schedule_file}; }

// The fields of an action, in the order in which they are written. An action's switch is named as the
// schedule's own, after "Action <n> ".
constexpr Number action_enabled = schedule_enabled;
constexpr Field<SB_ACTION> enabled_field{&SB_ACTION::enabled, action_enabled};
constexpr Field<SB_ACTION> type_field{&SB_ACTION::action_type, action_key("Action Type").as_number(3)};
constexpr Field<SB_ACTION> repeat_field{&SB_ACTION::schedule_type, action_key("Schedule Type").as_number(3)};
constexpr Field<SB_ACTION> hour_field{&SB_ACTION::hour, action_key("Schedule Hours").as_number(7)};
constexpr Field<SB_ACTION> minute_field{&SB_ACTION::min, action_key("Schedule Mins").as_number(0)};
constexpr Field<SB_ACTION> all_fields[] = {
    enabled_field,
    type_field,
    repeat_field,
    {&SB_ACTION::year, action_key("One Time year").as_number(0)},
    {&SB_ACTION::month, action_key("One Time month").as_number(0)},
    {&SB_ACTION::day, action_key("One Time day").as_number(0)},
    hour_field,
    minute_field,
    {&SB_ACTION::uname, action_key("Uname").as_number(1)},
};
/// An action as it is stored.
constexpr Fields<SB_ACTION> action_record{all_fields};
/// The five fields that Get_SB_Action and Set_SB_Action handle.
constexpr Field<SB_ACTION> first_generation_fields[] = {enabled_field, type_field, repeat_field, hour_field,
                                                        minute_field};
constexpr Fields<SB_ACTION> first_generation_record{first_generation_fields};

bool same_but_id(SB_ACTION a, const SB_ACTION &b) {
    a.uname = b.uname;
    return std::memcmp(&a, &b, sizeof a) == 0;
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
    return action_record.read(schedule, action_place(n));
}

std::vector<SB_ACTION> read_actions(const IniFile &schedule) {
    std::vector<SB_ACTION> actions;
    const int count = std::min(action_count.get(schedule), int{SB_MAX_ACTIONS});
    for (int n = 1; n <= count; ++n)
        actions.push_back(read_action(schedule, n));
    return actions;
}

} // namespace ostra

int Enable_Sch_boot(int n, int value) {
    const std::string key = action_place(n).prefix + action_enabled.name.c_str();
    return action_enabled.named(key).set(value);
}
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
    const bool written = first_generation_record.store(action, action_place(n));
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
    if (!action_record.store(action, action_place(n)))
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
    *out = found == actions.end() ? action_record.defaults() : *found;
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
