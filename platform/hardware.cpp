/*
 * Stands in for the board calls of the unit with facts and journal lines. Settings that can be
 * read back go through read_state and change_state, which share one fact per setting; LED,
 * controller and message calls leave only a journal line. The rest looks up names, capabilities
 * and temperatures, or converts values without touching the store.
 */
#include <ostra/platform/hardware.h>

#include "platform/facts.h"
#include "support/c_api.h"

#include <cstring>
#include <fmt/core.h>
#include <iterator>

using namespace ostra;
using namespace ostra::platform;

namespace {

constexpr char board[] = "Hardware";
constexpr char display_names[] = "Display Names";
constexpr char power_recovery_mode[] = "Power Recovery Mode";
constexpr char eup_state[] = "EuP State";
constexpr char temperatures[] = "Temperatures";
constexpr int fahrenheit = 2;
constexpr int celsius = 1;

// Only the unit's own board keeps this state; expansion enclosures have none.
constexpr bool is_own_board(int enclosure) { return enclosure == 0; }

constexpr bool is_power_recovery_mode(int mode) { return mode == 0 || mode == 2 || mode == 3; }

// With nothing stored, *value keeps what the caller put there and the call still returns 0, so a
// caller sets its default beforehand.
int read_state(int enclosure, const char *key, int *value) {
    if (!is_own_board(enclosure) || !value)
        return -1;
    if (const std::string stored = fact(board, key); !stored.empty())
        *value = number_fact(board, key);
    return 0;
}

// The journal comes first: if the line cannot be written, the fact stays as it was. `call` is the
// exported function's own name, passed as __func__.
int change_state(const char *call, int enclosure, const char *key, int value) {
    if (!is_own_board(enclosure) || journal(call, {enclosure, value}) != 0)
        return -1;
    return remember(board, key, value);
}

} // namespace

int HAL_MB_Get_Display_Name(char *buffer, int size) {
    if (!buffer || size <= 0)
        return -1;
    // The buffer carries the model in and the display name out. strnlen keeps the read inside
    // `size` when there is no terminator; a model without a display name stays in the buffer, with
    // 0 returned.
    const std::string model{buffer, strnlen(buffer, static_cast<size_t>(size))};
    if (const std::string shown = fact(display_names, model); !model.empty() && !shown.empty())
        copy_text(buffer, size, shown);
    return 0;
}

int HAL_MB_Is_EUP_Support() { return flag_fact(board, "EuP Support"); }
int HAL_MB_Get_PR_Support() { return flag_fact(board, "Power Recovery Support"); }
int HAL_MB_Is_HDMI_Support() { return flag_fact(board, "HDMI"); }
int HAL_MB_Get_USB_Count() { return number_fact(board, "USB Ports", 3); }

int HM_Get_Power_Recovery_Mode(int enclosure, int *mode) {
    return read_state(enclosure, power_recovery_mode, mode);
}

int HM_Set_Power_Recovery_Mode(int enclosure, int mode) {
    // Modes other than 0, 2 and 3 are turned away here, before they reach the journal or the
    // facts.
    if (!is_power_recovery_mode(mode))
        return -1;
    return change_state(__func__, enclosure, power_recovery_mode, mode);
}

int HM_Get_EUP_State(int enclosure, int *state) { return read_state(enclosure, eup_state, state); }

// A non-zero `on` becomes 1, so the state reads back as 0 or 1.
int HM_Set_EUP_State(int enclosure, int on) { return change_state(__func__, enclosure, eup_state, on != 0); }

int GPIO_Enable_Power_LED_BLINK(int enclosure, int on) { return journal(__func__, {enclosure, on != 0}); }
int Set_Status_Led(int led, int on) { return journal(__func__, {led, on != 0}); }
int Pic_Send_Raw_Cmd(int code) { return journal(__func__, {code}); }
int Pic_Send_Message(int message, int value) { return journal(__func__, {message, value}); }
int SE_Sync_Hostname(const char *name) { return name ? journal(__func__, {name}) : -1; }

int Util_Send_Message(int message, int first, int second, int third) {
    return journal(__func__, {message, first, second, third});
}

int GetTemperatureType() {
    // A stored unit other than 2 reads as Celsius.
    return number_fact(temperatures, "Unit", celsius) == fahrenheit ? fahrenheit : celsius;
}

int CelsiusToFahrenheit(int celsius_degrees) {
    // Tenths keep the sum in whole numbers. Integer division cuts towards zero, so negative
    // results need the other branch to round down: -18 gives -4 tenths and then -1, while 37 gives
    // 986 tenths and 98.
    const int tenths = celsius_degrees * 18 + 320;
    return tenths >= 0 ? tenths / 10 : -((-tenths + 9) / 10);
}

int GetTempatureCelsiusHD(int drive) {
    // Unpacks the enclosure from the upper 16 bits and the port from the lower: 65538 reads "Drive
    // 1:2". A drive without a fact gives -1.
    return number_fact(temperatures, fmt::format("Drive {}:{}", (drive >> 16) & 0xffff, drive & 0xffff), -1);
}

const char *const sts_str[] = {"Unknown",
                               "Good",
                               "Warning",
                               "Abnormal",
                               "Failed",
                               "Read Failure",
                               "Electrical Failure",
                               "Servo Failure",
                               "Handling Damage",
                               "Interrupted"};

int get_stsstr_idx(int status) {
    // The first text is for unknown codes, so nine remain: status 0 maps to 1, "Good", and 8 to 9,
    // "Interrupted". Negative codes and those from 9 up map to 0.
    constexpr int known = static_cast<int>(std::size(sts_str)) - 1;
    return status >= 0 && status < known ? status + 1 : 0;
}
