#include <ostra/system/update.h>

#include "core/ini_file.h"
#include "core/setting.h"
#include "support/calendar.h"

#include <fmt/core.h>
#include <ostra/core/crontab.h>

using namespace ostra;

namespace {

constexpr char section[] = "Auto Update";
constexpr Switch enabled{section, "Enable", Default::off, OnWhen::boolean};
constexpr Number run_count{section, "run count", 0};
constexpr Number start_hour{section, "update time hour", 4};
constexpr Number start_minute{section, "update time min", 0};
constexpr Text last_version{section, "last version", "1.0.0"};

/// What drives the crontab.
constexpr char plan_section[] = "Auto Firmware Update";
constexpr Number action_mode{plan_section, "action_mode", 1};
constexpr Number plan_type{plan_section, "type", 0};
constexpr Number plan_hour{plan_section, "h", 0};
constexpr Number plan_minute{plan_section, "m", 0};
constexpr Number plan_weekday{plan_section, "week_day", 1};
constexpr Number plan_day{plan_section, "d", 1};
constexpr Number postponement{"postpone", "delay", 0, "/etc/config/autoupdate_preprocessing.conf"};

enum PlanType { daily = 0, weekly = 1, monthly = 2 };
enum ActionMode { preparing_and_updating = 1 };

constexpr char tool[] = "auto_update";
constexpr int hours_of_preparation = 12;
constexpr int last_weekday = 6;

/// A stored weekday outside Sunday (0) to Saturday counts as Sunday.
constexpr bool is_weekday(int day) { return day >= 0 && day <= last_weekday; }

struct Plan {
    int type, hour, minute, weekday, day;
};

Plan read_plan() {
    const IniFile config{main_config};
    return {plan_type.get(config), plan_hour.get(config), plan_minute.get(config), plan_weekday.get(config),
            plan_day.get(config)};
}

time_t next_update(const Plan &plan) {
    const LocalNow now = local_now();
    struct tm at = now.fields;
    at.tm_sec = 0, at.tm_min = plan.minute, at.tm_hour = plan.hour;
    const auto is_past = [&] { return normalise(at) < now.now; };
    if (plan.type == weekly) {
        const int weekday = is_weekday(plan.weekday) ? plan.weekday : 0;
        at.tm_mday += weekday - now.fields.tm_wday;
        if (is_past())
            at.tm_mday += 7;
    } else if (plan.type == monthly) {
        at.tm_mday = plan.day;
        if (is_past())
            at.tm_mon += 1;
    } else if (is_past()) {
        at.tm_mday += 1;
    }
    return normalise(at);
}

/// Adds the crontab line that runs the tool, with `option` ("" or " -p" for the preparation) at a time.
bool add_tool_line(int minute, int hour, std::string_view day, std::string_view weekday,
                   std::string_view option) {
    const std::string line = fmt::format("{} {} {} * {} /sbin/{}{} 1>>/dev/null 2>>/dev/null", minute, hour,
                                         day, weekday, tool, option);
    return Add_Entry_To_Crondtab(line.c_str()) == 0;
}

} // namespace

int Get_Auto_Update_Firmware_Enabled() { return enabled.get(); }
int Set_Auto_Update_Firmware_Enabled(int on) { return zero_or_eio(enabled.set(on)); }
int Get_Auto_Update_Firmware_Run_Count() { return run_count.get(); }

int Set_Auto_Update_Firmware_Run_Count(int count) {
    return count < 0 ? -1 : zero_or_eio(run_count.set(count));
}

int Get_Auto_Update_Firmware_Start_Time_Hour() { return start_hour.get(); }
int Get_Auto_Update_Firmware_Start_Time_Min() { return start_minute.get(); }

int Set_Auto_Update_Firmware_Start_Time(int hour, int min) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59)
        return -1;
    IniFile config = IniFile::for_writing(main_config);
    start_hour.set(config, hour);
    start_minute.set(config, min);
    return zero_or_eio(config.save());
}

int Get_Auto_Update_Last_Version(char *buf, int size) { return buf ? last_version.copy_to(buf, size) : -1; }
int Set_Auto_Update_Last_Version(const char *text) { return text ? last_version.set(text) : -1; }

time_t Get_Next_Auto_Update_Time() { return next_update(read_plan()); }

int Reload_Auto_Update_Util_In_Crontab() {
    if (action_mode.get() <= 0)
        return Remove_Cmd_From_Crontab(tool) == 0 && Reload_Crontab() == 0 ? 0 : -1;

    Plan plan = read_plan();
    const int delay = postponement.get();
    const time_t next = next_update(plan);
    const struct tm preparation = local_time(next - hours_of_preparation * 3600);
    const struct tm postponed = local_time(next + int64_t{delay} * 3600);
    int hour = plan.hour;
    std::string day = "*", weekday = "*", preparation_day = "*", preparation_weekday = "*";
    if (plan.type == weekly) {
        if (!is_weekday(plan.weekday)) {
            plan.weekday = 0;
            plan_weekday.set(0);
        }
        weekday = std::to_string(delay > 0 ? postponed.tm_wday : plan.weekday);
        preparation_weekday = std::to_string(preparation.tm_wday);
    } else if (plan.type == monthly) {
        day = std::to_string(delay > 0 ? postponed.tm_mday : plan.day);
        preparation_day = std::to_string(preparation.tm_mday);
    }
    if (delay > 0)
        hour = postponed.tm_hour;

    Remove_Cmd_From_Crontab(tool);
    bool added = true;
    if (action_mode.get() == preparing_and_updating && delay < hours_of_preparation)
        added = add_tool_line(plan.minute, preparation.tm_hour, preparation_day, preparation_weekday, " -p");
    added = add_tool_line(plan.minute, hour, day, weekday, "") && added;
    return added && Reload_Crontab() == 0 ? 0 : -1;
}
