#include <ostra/platform/board.h>

#include "platform/facts.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <fmt/core.h>

using namespace ostra;
using namespace ostra::platform;

namespace {

constexpr char service_log[] = "/var/log/service.log";

std::string enclosure_section(int enclosure) { return fmt::format("Enclosure {}", enclosure); }

/// A remembered state of an enclosure; `value` is left alone when it was never set.
int recall(int enclosure, std::string_view key, int *value) {
    if (!value || enclosure < 0)
        return -1;
    if (const std::string known = fact(enclosure_section(enclosure), key); !known.empty())
        *value = leading_int(known);
    return 0;
}

int keep(const char *call, int enclosure, std::string_view key, int value) {
    if (enclosure < 0)
        return -1;
    journal(call, {enclosure, value});
    return remember(enclosure_section(enclosure), key, value);
}

} // namespace

int HAL_MB_Get_Display_Name(char *buffer, int size) {
    if (!buffer || size <= 0)
        return -1;
    const std::string model{buffer, strnlen(buffer, static_cast<size_t>(size))};
    copy_text(buffer, size, fact("Display Models", model, model));
    return 0;
}

int HAL_MB_Is_EUP_Support() { return flag_fact("Board", "EuP"); }
int HAL_MB_Get_PR_Support() { return flag_fact("Board", "Power Recovery"); }

int HM_Get_Power_Recovery_Mode(int enclosure, int *mode) { return recall(enclosure, "Power Recovery", mode); }
int HM_Set_Power_Recovery_Mode(int enclosure, int mode) {
    return keep(__func__, enclosure, "Power Recovery", mode);
}
int HM_Get_EUP_State(int enclosure, int *state) { return recall(enclosure, "EuP", state); }
int HM_Set_EUP_State(int enclosure, int on) { return keep(__func__, enclosure, "EuP", on ? 1 : 0); }

int GPIO_Enable_Power_LED_BLINK(int enclosure, int on) { return journal(__func__, {enclosure, on}); }
int SE_Sync_Hostname(const char *name) { return name ? journal(__func__, {name}) : -1; }

int Is_System_Update_Locked() { return number_fact("Firmware", "Update Locked"); }

int LM_Is_Enabled() { return flag_fact("Service Log", "Enable"); }

int LM_Service_Redirect_Output(const char *command) {
    const auto words = split_words(or_empty(command), blanks);
    if (words.empty())
        return -1;
    journal(__func__, {command});
    const Fd log = open_fd(service_log, O_WRONLY | O_CREAT | O_APPEND, 0600);
    return Command{std::vector<std::string>{words.begin(), words.end()}}
        .output_to(log.get())
        .errors_to(log.get())
        .run()
        .wait_status();
}
