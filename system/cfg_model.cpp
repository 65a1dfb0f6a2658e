#include <ostra/system/identity.h>

#include "core/keys/main_conf.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/text.h"

#include <atomic>
#include <cstring>
#include <fmt/core.h>
#include <ostra/platform/board.h>
#include <ostra/system/power_schedule.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostra;

namespace {

constexpr char hardware_version_file[] = "/proc/xkinfo/hw_version";

constexpr Switch wake_on_lan{"MISC", "Wake On Lan", Default::off, OnWhen::is_true};
constexpr Number power_recovery_setting{"MISC", "Power_Recovery_Mode", 0};
constexpr Number interface_count = keys::interface_number.as_number(0);

/// The number after the first blank of the version file, read once per process; 0 when it is unreadable.
int hardware_version_code() {
    static constinit std::atomic<int> cached{-1};
    if (const int known = cached.load(); known >= 0)
        return known;
    int code = 0;
    if (const auto line = read_first_line(hardware_version_file))
        if (const auto blank = line->find(' '); blank != std::string::npos)
            code = static_cast<int>(leading_integer(std::string_view{*line}.substr(blank + 1), 0));
    cached.store(code);
    return code;
}

bool is_model(int code) { return hardware_version_code() == code; }

/// The codes that the power-recovery calls of the board use for modes 0, 1 and 2.
constexpr int recovery_codes[] = {0, 2, 3};
constexpr int return_to_last_state = 2;

constexpr std::string_view trailer_tag = "trobel";
constexpr off_t trailer_size = 74;
constexpr size_t tag_field_size = 10;

} // namespace

int Get_Model_Type() {
    const auto line = read_first_line("/proc/xkinfo/model_type");
    return line ? leading_int(*line) : 1;
}

int Get_CPU_Model() { return -1; }

int Get_Model_Num() { return hardware_version_code(); }

int Is_358() { return is_model(15); }
int Is_558() { return is_model(14); }
int Is_758() { return is_model(6); }
int Is_758U() { return is_model(20); }
int Is_353() { return is_model(19); }
int Is_553() { return is_model(18); }
int Is_753() { return is_model(7); }
int Is_753U() { return is_model(21); }
int Is_JW538() { return is_model(32); }
int Is_335() { return is_model(27); }
int Is_335P() { return is_model(24); }
int Is_535P() { return is_model(25); }
int Is_535() { return is_model(26); }
int Is_735() { return is_model(28); }
int Is_x92_New_MB() { return (hardware_version_code() & 2) != 0; }
int Is_x98_Pro() { return hardware_version_code() & 1; }

int Is_x12_ProII() { return 0; }
int Is_x12_Plus() { return 0; }
int Is_x02_Pro() { return 0; }
int Is_x32_ProII() { return 0; }
int Is_x32_Plus() { return 0; }
int Is_usb3_support() { return 0; }
int Get_CPU_Variant_By_Model() { return 0; }
int Is_Max_Vol_Size_16TB() { return 0; }
int Is_Max_Vol_Exp_Size_16TB() { return 0; }
int CouldPROIIUpdate(int) { return 1; }

int Is_EUP_support() { return HAL_MB_Is_EUP_Support(); }
int Get_Power_Recovery_Support() { return HAL_MB_Get_PR_Support(); }
int Get_USB_Slot_Count() { return Is_usb3_support() ? 6 : 5; }

int Set_Power_Recovery_Mode(int mode) {
    if (mode >= 0 && mode < std::ssize(recovery_codes))
        HM_Set_Power_Recovery_Mode(0, recovery_codes[mode]);
    return 0;
}

int Get_Power_Recovery_Mode() {
    int code = 0;
    HM_Get_Power_Recovery_Mode(0, &code);
    return code == 2 ? 1 : code == 3 ? 2 : 0;
}

int Set_EuP(int on) {
    HM_Set_EUP_State(0, on != 0);
    if (!on)
        return -1;
    // The interfaces' wake-up is switched off between these two writes.
    wake_on_lan.set(false);
    for (int i = 0; i < interface_count.get(); ++i)
        Command{"/usr/sbin/ethtool", "-s", fmt::format("eth{}", i), "wol", "d"}.run();
    power_recovery_setting.set(return_to_last_state);
    HM_Set_Power_Recovery_Mode(0, recovery_codes[return_to_last_state]);
    Set_Schedule_Enabled(0);
    for (const int kind : {SB_SHUT_DOWN, SB_RESTART, SB_SLEEP})
        Set_Next_SB_Alarm(0, kind);
    return Set_Next_Poweroff_Alarm(0, SB_START_UP);
}

int Get_EuP() {
    int state = 0;
    HM_Get_EUP_State(0, &state);
    return state;
}

int Get_Hardware_Version(char *buffer, int size) {
    copy_text(buffer, size, "1.0");
    const auto text = read_file(hardware_version_file);
    return text && !text->empty() ? 0 : -1;
}

int Get_Upload_Model_Version(const char *path, char model[16], char version[16]) {
    const Fd image = path && model && version ? open_fd(path, O_RDONLY) : Fd{};
    if (!image)
        return -1;
    struct stat info {};
    char trailer[tag_field_size + UPLOAD_MODEL_SIZE + UPLOAD_VERSION_SIZE];
    if (fstat(image.get(), &info) != 0 || info.st_size < trailer_size ||
        pread(image.get(), trailer, sizeof trailer, info.st_size - trailer_size) != sizeof trailer ||
        std::string_view{trailer, trailer_tag.size()} != trailer_tag)
        return -2;
    // Raw bytes of the trailer, as callers have them, which need not end in a NUL: no text is copied here.
    std::memcpy(model, trailer + tag_field_size, UPLOAD_MODEL_SIZE);
    std::memcpy(version, trailer + tag_field_size + UPLOAD_MODEL_SIZE, UPLOAD_VERSION_SIZE);
    return 0;
}
