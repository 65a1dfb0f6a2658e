#include <ostra/system/clock.h>

#include "core/service.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/calendar.h"
#include "support/digit_fields.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/text.h"

#include <cstring>
#include <fcntl.h>
#include <fmt/core.h>
#include <ostra/system/front_panel.h>
#include <sys/time.h>
#include <unistd.h>

using namespace ostra;

namespace {

constexpr Number date_format_index{"System", "Date Format Index", 1};
constexpr Number time_format{"System", "Time Format", 24};

constexpr char time_tool[] = "/sbin/get_time";
constexpr char time_tool_output[] = "/tmp/nastime";

constexpr size_t part_width = 64;
constexpr size_t combined_width = 128;

constexpr const char *date_styles[] = {"%Y/%m/%d", "%Y.%m.%d", "%F",       "%m/%d/%Y", "%m.%d.%Y",
                                       "%m-%d-%Y", "%d/%m/%Y", "%d.%m.%Y", "%d-%m-%Y"};

/// MMDDYYYYhhmmss, and a NUL.
constexpr std::array<int, 6> clock_text_fields{2, 2, 4, 2, 2, 2};
constexpr long clock_text_size = 15;

const char *date_style(int index) {
    return index >= 1 && index <= std::ssize(date_styles) ? date_styles[index - 1] : date_styles[0];
}

const char *time_style(bool short_form, bool twenty_four_hours) {
    if (twenty_four_hours)
        return short_form ? "%H:%M" : "%T";
    return short_form ? "%I:%M %P" : "%I:%M:%S %P";
}

// The styles are the constants above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string formatted(time_t t, const char *style) {
    const struct tm local = local_time(t);
    char text[part_width] = {};
    strftime(text, sizeof text, style, &local);
    return text;
}
#pragma GCC diagnostic pop

std::string date_text(time_t t, int index) { return formatted(t, date_style(index)); }
std::string time_text(time_t t, int short_form, int hours) {
    return formatted(t, time_style(short_form == 1, hours == 24));
}

/// Fills all `width` bytes of the caller's buffer, the text and NULs after it.
int fill(char *out, size_t width, std::string_view text) {
    if (!out)
        return -1;
    std::memset(out, 0, width);
    copy_text(out, static_cast<long>(width), text);
    return 0;
}

std::string clock_text_of(time_t t) {
    const struct tm local = local_time(t);
    return fmt::format("{:02}{:02}{:04}{:02}{:02}{:02}", local.tm_mon + 1, local.tm_mday,
                       local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
}

/// What the time tool says, when it begins with a whole clock text.
std::optional<std::string> clock_text_of_tool() {
    // Anyone may put a file of that name into /tmp, whose owner could change it between the tool's write and
    // the read: the file is made anew and read back through the descriptor that it was written through.
    const Fd output = make_file_anew(time_tool_output, O_RDWR, 0644);
    if (!output || !Command{time_tool}.output_to(output.get()).errors_to(2).run().succeeded() ||
        lseek(output.get(), 0, SEEK_SET) != 0)
        return std::nullopt;
    const auto text = read_all(output.get());
    const std::string_view line = text ? first_line(*text) : std::string_view{};
    if (!digit_fields(line, clock_text_fields))
        return std::nullopt;
    return std::string{line.substr(0, clock_text_size - 1)};
}

std::optional<time_t> time_of_clock_text(std::string_view text) {
    const auto fields = digit_fields(text, clock_text_fields);
    if (!fields)
        return std::nullopt;
    const auto [month, day, year, hour, minute, second] = *fields;
    struct tm local = local_time(time(nullptr));
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_year = year - 1900;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Whether daylight saving is in force on the day that is set, not today, decides the offset.
    local.tm_isdst = -1;
    const time_t t = mktime(&local);
    if (t == -1)
        return std::nullopt;
    return t;
}

} // namespace

int Get_Current_Date_Time(char *out) {
    if (!out)
        return -1;
    // A year past 9999 would not fit the caller's buffer.
    copy_text(out, clock_text_size, clock_text_of_tool().value_or(clock_text_of(time(nullptr))));
    return 0;
}

int Set_Current_Date_Time(const char *clock_text) {
    const auto t = time_of_clock_text(or_empty(clock_text));
    if (!t)
        return -1;
    const timeval now{.tv_sec = *t, .tv_usec = 0};
    if (settimeofday(&now, nullptr) != 0)
        return -1;
    if (!Command{"/sbin/hwclock", "--systohc"}.keep_output().run().succeeded())
        return -1;
    Update_System_Display();
    init_script("crond.sh", "restart");
    return 0;
}

int Get_Date_Format_Index() { return date_format_index.get(); }
int Set_Date_Format_Index(int index) { return date_format_index.set(index); }
int Get_Time_Format() { return time_format.get(); }
int Set_Time_Format(int hours) { return time_format.set(hours); }

int Change_Date_To_String_By_Format(time_t t, char *out, int index) {
    return fill(out, part_width, date_text(t, index));
}

int Change_Time_To_String_By_Format(time_t t, char *out, int short_form, int hours) {
    return fill(out, part_width, time_text(t, short_form, hours));
}

int Change_Date_To_String(time_t t, char *out) {
    return fill(out, part_width, date_text(t, Get_Date_Format_Index()));
}

int Change_Time_To_String(time_t t, char *out, int short_form) {
    return fill(out, part_width, time_text(t, short_form, Get_Time_Format()));
}

int Change_Date_Time_To_String(time_t t, char *out) {
    const std::string text = date_text(t, Get_Date_Format_Index()) + " " + time_text(t, 0, Get_Time_Format());
    return fill(out, combined_width, text);
}

int Get_Current_Date_Time_Ex(char *out) { return Change_Date_Time_To_String(time(nullptr), out); }
