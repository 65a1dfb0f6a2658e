#include <ostra/system/thermal.h>

#include "core/setting.h"
#include "support/c_api.h"
#include "support/fd.h"
#include "support/thread.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <ostra/core/ini_conf.h>
#include <ostra/platform/log.h>
#include <ostra/system/front_panel.h>
#include <sys/ioctl.h>

using namespace ostra;

namespace {

constexpr Switch fan_support{"System", "FAN Support", Default::on, OnWhen::not_false};
constexpr Text fan_action{"MISC", "FAN action", "Smart"};
constexpr Number fan_speed{"MISC", "FAN speed", 50};
constexpr Number custom_temp{"MISC", "Custom Temp", 0};
constexpr Number custom_temp_type{"MISC", "System Custom Temp type", 0};
constexpr Number custom_low{"MISC", "system low temp", 40};
constexpr Number custom_high{"MISC", "system high temp", 55};
constexpr Number custom_stop{"MISC", "system stop temp", 0};
constexpr Number free_size_alert{"MISC", "Disk Free Size Alert", 3072};
constexpr Switch free_size_alert_enabled{"MISC", "Disk Free Size Alert Enable", Default::off,
                                         OnWhen::not_false};

constexpr char hardware_settings[] = "/etc/hal_util.conf";
constexpr char enclosure_settings[] = "/etc/hal_util_ext.conf";

// The hardware settings' thresholds, through the profile calls.
constexpr Key enclosure_key{"System Enclosure", "", hardware_settings};
constexpr Key fan_profile_key{"ZFAN", "", hardware_settings};
constexpr Key shutdown_key{"SHUTDOWN TEMP", "", hardware_settings};

// The keys and factory values of one temperature sensor.
struct Sensor {
    Number warning;
    Number hysteresis;
    Number critical;
    Number fan_critical;
    Number shutdown;
};

constexpr Sensor sensors[] = {
    {enclosure_key.named("SMART_FAN_CPU_WARN_TEMP").as_number(72),
     enclosure_key.named("SMART_FAN_CPU_TEMP_HYSTERESIS").as_number(4),
     enclosure_key.named("SMART_FAN_CPU_CRIT_TEMP").as_number(80),
     fan_profile_key.named("SMART_MODE_high_cpu_temp").as_number(80),
     shutdown_key.named("CPU_TEMP").as_number(85)},
    {enclosure_key.named("SMART_FAN_SYS_WARN_TEMP").as_number(50),
     enclosure_key.named("SMART_FAN_SYS_TEMP_HYSTERESIS").as_number(5),
     enclosure_key.named("SMART_FAN_SYS_CRIT_TEMP").as_number(60),
     fan_profile_key.named("SMART_MODE_high_sys_temp").as_number(60),
     shutdown_key.named("SYS_TEMP").as_number(70)},
    {enclosure_key.named("SMART_FAN_PD_WARN_TEMP").as_number(52),
     enclosure_key.named("SMART_FAN_PD_TEMP_HYSTERESIS").as_number(5),
     enclosure_key.named("SMART_FAN_PD_CRIT_TEMP").as_number(55),
     fan_profile_key.named("SMART_MODE_high_hdd_temp").as_number(55),
     shutdown_key.named("DISK_TEMP").as_number(60)},
    {enclosure_key.named("SMART_FAN_SSD_WARN_TEMP").as_number(55),
     enclosure_key.named("SMART_FAN_SSD_TEMP_HYSTERESIS").as_number(5),
     enclosure_key.named("SMART_FAN_SSD_CRIT_TEMP").as_number(70),
     fan_profile_key.named("SMART_MODE_high_ssd_temp").as_number(70),
     shutdown_key.named("SSD_TEMP").as_number(70)},
};

int threshold(const Sensor &sensor, int kind) {
    switch (kind) {
    case TEMP_RECOVERY:
        return sensor.warning.get() - sensor.hysteresis.get();
    case TEMP_WARNING:
        return sensor.warning.get();
    case TEMP_CRITICAL:
        return ZFAN_Is_Enable() ? sensor.fan_critical.get() : sensor.critical.get();
    default:
        return sensor.shutdown.get();
    }
}

// The fan policy's own keys, through the engine.
constexpr Key fan_key = fan_profile_key.through(Via::engine);
constexpr Switch zfan_enabled =
    fan_key.named("GLOBAL_zfan_enable").as_switch(Default::off, OnWhen::exactly_true);
constexpr Switch fan_divided = fan_key.named("FAN_DIVIDE").as_switch(Default::off, OnWhen::exactly_true);
constexpr Key stop_duty_key = fan_key.named("GLOBAL_stop_pwm");
constexpr Key low_duty_key = fan_key.named("GLOBAL_low_pwm");
constexpr Key mid_duty_key = fan_key.named("GLOBAL_mid_pwm");
constexpr Key high_duty_key = fan_key.named("GLOBAL_high_pwm");
constexpr Key formula_key = fan_key.named("SMART_MODE_formula");
constexpr Key low_system_key = fan_key.named("SMART_MODE_low_sys_temp");
constexpr Key high_system_key = fan_key.named("SMART_MODE_high_sys_temp");
constexpr Key high_cpu_key = fan_key.named("SMART_MODE_high_cpu_temp");
constexpr Key high_disk_key = fan_key.named("SMART_MODE_high_hdd_temp");

// The administrator's bands and speed of [Misc], through the engine.
constexpr Key custom_band_type_key = custom_temp_type.key().in("Misc").through(Via::engine);
constexpr Key custom_stop_key = custom_stop.key().in("Misc").through(Via::engine);
constexpr Key custom_low_key = custom_low.key().in("Misc").through(Via::engine);
constexpr Key custom_high_key = custom_high.key().in("Misc").through(Via::engine);
constexpr Key manual_speed_key = fan_speed.key().in("Misc").through(Via::engine);

// The external enclosures' models and thresholds, through the engine.
constexpr Key enclosure_model{"", "MODEL", enclosure_settings, Via::engine};
constexpr Key enclosure_type_count = enclosure_model.in("External Enclosure").named("MAX_SUPPORT_TYPE_COUNT");
constexpr Key enclosure_critical = enclosure_model.named("SMART_FAN_SYS_CRIT_TEMP");

/// A number of the engine's, which reads as it does: an empty value counts as missing, and the number is
/// taken as an unsigned one of 32 bits.
std::optional<int> engine_number(const Key &key) {
    const auto value = key.find();
    if (!value || value->empty())
        return std::nullopt;
    return static_cast<int>(static_cast<uint32_t>(std::strtoull(value->c_str(), nullptr, 10)));
}

// What the fan policies go by. It lives as long as the process: a key that is missing keeps the value
// that an earlier call read, and the smart formulas move their base temperatures from call to call.
struct FanState {
    int stop_duty = 0, low_duty = 70, mid_duty = 150, high_duty = 255;
    int formula = 2;
    int low_system = 40, high_system = 60, high_cpu = 75, high_disk = 55;
    int manual_speed = 20;
    int custom_stop = 25, custom_low = 35, custom_high = 45;
    int base[5] = {0, 0, 45, 45, 35};
};

constinit FanState fan_state;
struct FanTag {};

void load(int &field, const Key &key) {
    if (const auto value = engine_number(key))
        field = *value;
}

void load_duty(int &field, const Key &key) {
    if (const auto value = engine_number(key))
        field = std::clamp(*value, 0, 255);
}

void load_fan_state(FanState &state) {
    load_duty(state.stop_duty, stop_duty_key);
    load_duty(state.low_duty, low_duty_key);
    load_duty(state.mid_duty, mid_duty_key);
    load_duty(state.high_duty, high_duty_key);
    load(state.formula, formula_key);
    load(state.low_system, low_system_key);
    load(state.high_system, high_system_key);
    load(state.high_cpu, high_cpu_key);
    load(state.high_disk, high_disk_key);
}

int celsius(int fahrenheit) { return static_cast<int>((fahrenheit - 32) * 0.5555555555555556); }

// Only bands read now can be in Fahrenheit: those kept from before were converted when they were read.
void load_custom_band(int &field, const Key &key, bool fahrenheit) {
    if (const auto value = engine_number(key))
        field = fahrenheit ? celsius(*value) : *value;
}

void load_custom_bands(FanState &state) {
    const bool fahrenheit = engine_number(custom_band_type_key).value_or(0) != 0;
    load_custom_band(state.custom_stop, custom_stop_key, fahrenheit);
    load_custom_band(state.custom_low, custom_low_key, fahrenheit);
    load_custom_band(state.custom_high, custom_high_key, fahrenheit);
}

bool too_hot(const FanState &state, int cpu, int disk) {
    return cpu >= state.high_cpu || disk >= state.high_disk;
}

int clamp_duty(double duty) { return duty > 255 ? 255 : duty < 0 ? 0 : static_cast<int>(duty); }

/// How far a reading lies above a base, counted wide since a caller's reading may be any int.
double degrees_above(int reading, int base) {
    return static_cast<double>(std::max<int64_t>(int64_t{reading} - base, 0));
}

int smart_duty(FanState &state, int system, int disk) {
    const int formula = state.formula;
    if (formula == 1)
        return clamp_duty(std::trunc(std::pow(degrees_above(system, 44), 1.3) * 6.0) + 50);
    if (formula < 2 || formula > 4)
        return state.high_duty;
    int &base = state.base[formula];
    if (disk > 49 && degrees_above(disk, system) > 5)
        base = formula == 4 ? 30 : 40;
    else if (disk <= 40)
        base = formula == 4 ? 35 : 45;
    const int offset = formula == 3 ? 80 : 70;
    return clamp_duty(std::trunc(std::pow(degrees_above(system, base), 1.52) * 10.0) + offset);
}

// The power supplies' PMBus, over the SMBus of the first I2C bus.
constexpr char power_supply_bus[] = "/dev/i2c-0";
constexpr int power_supply_address[] = {0x25, 0x58, 0x59};
constexpr uint8_t manufacturer_id = 0x99;
constexpr uint8_t status_word = 0x79;
constexpr uint8_t read_temperature_1 = 0x8D;
constexpr int unit_off = 0x40;
constexpr int hottest_reading = 100;

enum class Probe { not_yet, absent, present };
constinit std::atomic<Probe> power_supply_probe{Probe::not_yet};

bool smbus_read(int bus, uint8_t command, int size, i2c_smbus_data &data) {
    i2c_smbus_ioctl_data request{
        .read_write = I2C_SMBUS_READ, .command = command, .size = static_cast<uint32_t>(size), .data = &data};
    return ioctl(bus, I2C_SMBUS, &request) >= 0;
}

// A word that cannot be read has all its bits set.
int read_word(int bus, uint8_t command) {
    i2c_smbus_data data{};
    return smbus_read(bus, command, I2C_SMBUS_WORD_DATA, data) ? data.word : 0xFFFF;
}

bool answers_with_its_maker(int bus) {
    i2c_smbus_data data{};
    return smbus_read(bus, manufacturer_id, I2C_SMBUS_BLOCK_DATA, data) && data.block[0] >= 1;
}

} // namespace

int Is_Fan_Support() { return fan_support.get(); }
int Get_Fan_Action() { return fan_action.get() == "Fixed"; }
int Set_Fan_Action(int fixed) { return fan_action.set(fixed == 1 ? "Fixed" : "Smart"); }
int Get_Fan_Speed() { return fan_speed.get(); }
int Set_Fan_Speed(int speed) { return fan_speed.set(speed); }
int Is_Custom_Temp_Enable() { return custom_temp.get(); }
int Get_Custom_Temp_Type() { return custom_temp_type.get(); }
int Get_Custom_Temp_Low() { return custom_low.get(); }
int Get_Custom_Temp_High() { return custom_high.get(); }
int Get_Custom_Temp_Stop() { return custom_stop.get(); }

int Get_Disk_Free_Size_Alert() { return free_size_alert.get(); }
int Set_Disk_Free_Size_Alert(int size) { return free_size_alert.set(size); }
int Is_Disk_Free_Size_Alert_Enabled() { return free_size_alert_enabled.get(); }

int Enable_Disk_Free_Size_Alert(int on) {
    if (!free_size_alert_enabled.set(on))
        return -EIO;
    if (on)
        Enable_Check_HD_Size(3600, Get_Disk_Free_Size_Alert());
    else
        Disable_Check_HD_Size();
    return 0;
}

int Get_Temp_Threshold(int sensor, int kind) {
    // Callers know the pair as one selector, kind × 16 | sensor, so only its sixteen values count: a sensor
    // of 16 or more reaches into the kind.
    const long selector = static_cast<long>(kind) * 16 | sensor;
    if (selector < 0 || (selector & 0x0C) != 0 || (selector >> 4) > TEMP_SHUTDOWN)
        return -1;
    return threshold(sensors[selector & 0x03], static_cast<int>(selector >> 4));
}

int Get_JBOD_Temp_Threshold(const char *model, int *warning, int *critical) {
    int warn = 60, crit = 65, result = 0;
    const int types = engine_number(enclosure_type_count).value_or(0);
    for (int type = 1; model && type <= types && result == 0; ++type) {
        const std::string section = "External Type " + std::to_string(type);
        // The model was always compared as far as 31 characters of it.
        const auto known = enclosure_model.in(section).find();
        if (!known || !std::string_view{model}.starts_with(std::string_view{*known}.substr(0, 31)))
            continue;
        warn = engine_number(enclosure_critical.in(section)).value_or(warn);
        crit = warn + 5;
        result = 1;
    }
    store(warning, warn);
    store(critical, crit);
    ERR_TRACE(8, "%s(%d) JBOD %s, WARN %d, CRIT %d, ret %d\n", __func__, __LINE__, model ? model : "", warn,
              crit, result);
    return result;
}

int ZFAN_Is_Enable() { return zfan_enabled.get(); }
int FAN_Mode_Is_Divide() { return fan_divided.get(); }

int ZFAN_Get_Smart_PWM(int cpu, int system, int, int disk) {
    const ProcessLock<FanTag> lock;
    load_fan_state(fan_state);
    if (system >= fan_state.high_system || too_hot(fan_state, cpu, disk))
        return fan_state.high_duty;
    return std::min(smart_duty(fan_state, system, disk), fan_state.high_duty);
}

int ZFAN_Get_Custom_PWM(int cpu, int system, int, int disk) {
    const ProcessLock<FanTag> lock;
    load_fan_state(fan_state);
    load_custom_bands(fan_state);
    if (too_hot(fan_state, cpu, disk))
        return fan_state.high_duty;
    if (system < fan_state.custom_stop)
        return fan_state.stop_duty;
    if (system < fan_state.custom_low)
        return fan_state.low_duty;
    return system > fan_state.custom_high ? fan_state.high_duty : fan_state.mid_duty;
}

int ZFAN_Get_Manual_PWM(int cpu, int, int, int disk) {
    const ProcessLock<FanTag> lock;
    load_fan_state(fan_state);
    load(fan_state.manual_speed, manual_speed_key);
    if (too_hot(fan_state, cpu, disk))
        return fan_state.high_duty;
    const int speed = fan_state.manual_speed;
    return speed <= 20 ? fan_state.low_duty : speed <= 50 ? fan_state.mid_duty : fan_state.high_duty;
}

int pmbus_read_power_status(int supply, int *temperature) {
    if (power_supply_probe == Probe::absent || supply < 0 || supply > 2)
        return -2;
    const Fd bus = open_fd(power_supply_bus, O_RDWR);
    if (!bus || ioctl(bus.get(), I2C_SLAVE, power_supply_address[supply]) < 0) {
        power_supply_probe = Probe::absent;
        return -2;
    }
    if (power_supply_probe == Probe::not_yet) {
        if (!answers_with_its_maker(bus.get())) {
            power_supply_probe = Probe::absent;
            return -2;
        }
        power_supply_probe = Probe::present;
    }
    if (read_word(bus.get(), status_word) & unit_off)
        return -1;
    const int degrees = (read_word(bus.get(), read_temperature_1) & 0x3FF) / 4;
    store(temperature, degrees);
    return degrees <= hottest_reading ? 0 : -2;
}
