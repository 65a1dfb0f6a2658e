#include <ostra/system.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <climits>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

namespace {

constexpr char hal_conf[] = "/etc/hal_util.conf";
constexpr char enclosure_conf[] = "/etc/hal_util_ext.conf";

void fan(const std::string &key, const std::string &value) { rig::set("ZFAN", key, value, hal_conf); }

} // namespace

TEST(FanSettings, AreReadAndWritten) {
    EXPECT_EQ(Is_Fan_Support(), 1);
    EXPECT_EQ(Get_Fan_Action(), 0);
    EXPECT_EQ(Get_Fan_Speed(), 50);
    EXPECT_EQ(Get_Custom_Temp_Low(), 40);
    EXPECT_EQ(Get_Custom_Temp_High(), 55);
    EXPECT_EQ(Get_Custom_Temp_Stop(), 0);
    EXPECT_EQ(Get_Disk_Free_Size_Alert(), 3072);

    rig::set("System", "FAN Support", "false");
    EXPECT_EQ(Is_Fan_Support(), 0);
    EXPECT_EQ(Set_Fan_Action(1), 1);
    EXPECT_EQ(Get_Fan_Action(), 1);
    rig::set("MISC", "FAN action", "fixed");
    EXPECT_EQ(Get_Fan_Action(), 0);
    EXPECT_EQ(Set_Fan_Action(2), 1);
    EXPECT_EQ(rig::setting("MISC", "FAN action"), "Smart");
    EXPECT_EQ(Set_Fan_Speed(70), 1);
    EXPECT_EQ(Get_Fan_Speed(), 70);
}

TEST(FanSettings, TheFreeSpaceAlertDrivesTheDiskSizeCheck) {
    rig::skip_sleeps();
    EXPECT_EQ(Is_Disk_Free_Size_Alert_Enabled(), 0);
    EXPECT_EQ(Enable_Disk_Free_Size_Alert(1), 0);
    EXPECT_EQ(Is_Disk_Free_Size_Alert_Enabled(), 1);
    EXPECT_EQ(Enable_Disk_Free_Size_Alert(0), 0);
    EXPECT_JOURNAL("Util_Send_Message 4 0 0 0", "Util_Send_Message 3 0 0 0", "Util_Send_Message 4 0 0 0");

    const rig::ReadOnly settings;
    EXPECT_EQ(Enable_Disk_Free_Size_Alert(1), -EIO);
    EXPECT_JOURNAL();
}

TEST(TempThresholds, ComeFromTheHardwareSettings) {
    const int defaults[4][4] = {{68, 72, 80, 85}, {45, 50, 60, 70}, {47, 52, 55, 60}, {50, 55, 70, 70}};
    for (int sensor = 0; sensor < 4; ++sensor)
        for (int kind = 0; kind < 4; ++kind)
            EXPECT_EQ(Get_Temp_Threshold(sensor, kind), defaults[sensor][kind]) << sensor << " " << kind;
    for (const auto &[sensor, kind] : {std::pair{4, 0}, {0, 4}, {-1, 0}, {0, -1}, {15, 1}})
        EXPECT_EQ(Get_Temp_Threshold(sensor, kind), -1);

    rig::set("System Enclosure", "SMART_FAN_SYS_WARN_TEMP", "48", hal_conf);
    rig::set("System Enclosure", "SMART_FAN_SYS_TEMP_HYSTERESIS", "8", hal_conf);
    rig::set("System Enclosure", "SMART_FAN_SYS_CRIT_TEMP", "58", hal_conf);
    rig::set("SHUTDOWN TEMP", "SYS_TEMP", "66", hal_conf);
    fan("SMART_MODE_high_sys_temp", "63");
    EXPECT_EQ(Get_Temp_Threshold(1, 0), 40);
    EXPECT_EQ(Get_Temp_Threshold(1, 1), 48);
    EXPECT_EQ(Get_Temp_Threshold(1, 2), 58);
    EXPECT_EQ(Get_Temp_Threshold(1, 3), 66);
    fan("GLOBAL_zfan_enable", "True");
    EXPECT_EQ(Get_Temp_Threshold(1, 2), 58);
    fan("GLOBAL_zfan_enable", "TRUE");
    EXPECT_EQ(ZFAN_Is_Enable(), 1);
    EXPECT_EQ(Get_Temp_Threshold(1, 2), 63);
    EXPECT_EQ(FAN_Mode_Is_Divide(), 0);
}

TEST(TempThresholds, OfExpansionEnclosures) {
    int warning = 0, critical = 0;
    EXPECT_EQ(Get_JBOD_Temp_Threshold("TR-004", &warning, &critical), 0);
    EXPECT_EQ(std::pair(warning, critical), std::pair(60, 65));

    rig::set("External Enclosure", "MAX_SUPPORT_TYPE_COUNT", "3", enclosure_conf);
    rig::set("External Type 1", "MODEL", "UX-800", enclosure_conf);
    rig::set("External Type 2", "MODEL", "TR-", enclosure_conf);
    rig::set("External Type 2", "SMART_FAN_SYS_CRIT_TEMP", "58", enclosure_conf);
    rig::set("External Type 3", "MODEL", "", enclosure_conf);
    EXPECT_EQ(Get_JBOD_Temp_Threshold("TR-004", &warning, &critical), 1);
    EXPECT_EQ(std::pair(warning, critical), std::pair(58, 63));
    EXPECT_EQ(Get_JBOD_Temp_Threshold("UX-500P", &warning, &critical), 1) << "an empty model matches any";
    EXPECT_EQ(std::pair(warning, critical), std::pair(60, 65));
    EXPECT_EQ(Get_JBOD_Temp_Threshold(nullptr, nullptr, nullptr), 0);

    const rig::Lines traces = rig::journal();
    ASSERT_EQ(traces.size(), 4u);
    EXPECT_HAS(traces[0], "JBOD TR-004, WARN 60, CRIT 65, ret 0");
    EXPECT_HAS(traces[1], "JBOD TR-004, WARN 58, CRIT 63, ret 1");
    EXPECT_HAS(traces[2], "JBOD UX-500P, WARN 60, CRIT 65, ret 1");
}

TEST(SmartFan, FollowsItsFormula) {
    EXPECT_EQ(ZFAN_Get_Smart_PWM(40, 50, 0, 45), 185);
    fan("GLOBAL_high_pwm", "180");
    EXPECT_EQ(ZFAN_Get_Smart_PWM(40, 50, 0, 45), 180) << "capped at the high duty";
    EXPECT_EQ(ZFAN_Get_Smart_PWM(40, 60, 0, 45), 180) << "at the high system temperature";
    EXPECT_EQ(ZFAN_Get_Smart_PWM(75, 30, 0, 30), 180);
    EXPECT_EQ(ZFAN_Get_Smart_PWM(30, 30, 0, 55), 180);
    fan("GLOBAL_high_pwm", "999");
    EXPECT_EQ(ZFAN_Get_Smart_PWM(40, 40, 0, 45), 70);
    EXPECT_EQ(ZFAN_Get_Smart_PWM(40, INT_MIN, 0, 50), 70) << "a reading far below the base, without overflow";

    fan("SMART_MODE_formula", "1");
    EXPECT_EQ(ZFAN_Get_Smart_PWM(40, 50, 0, 45), 50 + 61); // 6^1.3 * 6 = 61.2
    fan("SMART_MODE_formula", "3");
    EXPECT_EQ(ZFAN_Get_Smart_PWM(40, 50, 0, 45), 195);
    fan("SMART_MODE_formula", "5");
    EXPECT_EQ(ZFAN_Get_Smart_PWM(40, 30, 0, 30), 255);
}

TEST(SmartFan, KeepsItsBaseTemperatureBetweenCalls) {
    EXPECT_EQ(ZFAN_Get_Smart_PWM(40, 47, 0, 45), 70 + 28); // 2^1.52 * 10
    EXPECT_EQ(ZFAN_Get_Smart_PWM(40, 44, 0, 50), 70 + 82) << "the disks are hot: the base becomes 40";
    EXPECT_EQ(ZFAN_Get_Smart_PWM(40, 47, 0, 45), 255);
    EXPECT_EQ(ZFAN_Get_Smart_PWM(40, 42, 0, 40), 70) << "the disks are cool again: back to 45";
    EXPECT_EQ(ZFAN_Get_Smart_PWM(40, 47, 0, 45), 98);
}

TEST(CustomFan, GoesByTheBands) {
    struct Case {
        int cpu, system, disk, duty;
    };
    // The factory bands: stop 25, low 35, high 45.
    for (const Case &c : {Case{40, 20, 30, 0},
                          {40, 30, 30, 70},
                          {40, 40, 30, 150},
                          {40, 46, 30, 255},
                          {75, 20, 30, 255},
                          {40, 20, 55, 255}})
        EXPECT_EQ(ZFAN_Get_Custom_PWM(c.cpu, c.system, 0, c.disk), c.duty) << c.system;

    rig::set("MISC", "system low temp", "86"); // 30 degrees Celsius
    rig::set("MISC", "System Custom Temp type", "1");
    EXPECT_EQ(ZFAN_Get_Custom_PWM(40, 28, 0, 30), 70);
    EXPECT_EQ(ZFAN_Get_Custom_PWM(40, 31, 0, 30), 150);
    rig::set("MISC", "system low temp", "");
    EXPECT_EQ(ZFAN_Get_Custom_PWM(40, 28, 0, 30), 70) << "a band kept from before is not converted again";
}

TEST(ManualFan, GoesByTheSpeed) {
    fan("GLOBAL_low_pwm", "60");
    fan("GLOBAL_mid_pwm", "-5");
    for (const auto &[speed, duty] : {std::pair{"20", 60}, {"21", 0}, {"50", 0}, {"51", 255}}) {
        rig::set("MISC", "FAN speed", speed);
        EXPECT_EQ(ZFAN_Get_Manual_PWM(40, 30, 0, 30), duty) << speed;
    }
    EXPECT_EQ(ZFAN_Get_Manual_PWM(90, 30, 0, 30), 255);
    rig::set("MISC", "FAN speed", "");
    EXPECT_EQ(ZFAN_Get_Manual_PWM(40, 30, 0, 30), 255) << "the speed read last is kept";
}

namespace {

// A power supply on the bus: its address, its answers, and whether it can be reached at all.
struct FakePowerSupply {
    FakePowerSupply() {
        rig::put("/dev/i2c-0", "");
        rig::on_ioctl([this](const rig::Ioctl &call) -> std::optional<int> {
            if (call.path != "/dev/i2c-0")
                return std::nullopt;
            ++calls;
            if (call.request == I2C_SLAVE) {
                address = reinterpret_cast<long>(call.argument);
                return reachable ? 0 : -1;
            }
            EXPECT_EQ(call.request, static_cast<unsigned long>(I2C_SMBUS));
            const auto &request = *static_cast<i2c_smbus_ioctl_data *>(call.argument);
            EXPECT_EQ(request.read_write, I2C_SMBUS_READ);
            if (request.command == 0x99) {
                EXPECT_EQ(request.size, static_cast<unsigned>(I2C_SMBUS_BLOCK_DATA));
                request.data->block[0] = maker_length;
                return 0;
            }
            EXPECT_EQ(request.size, static_cast<unsigned>(I2C_SMBUS_WORD_DATA));
            const std::optional<int> word = request.command == 0x79 ? status : temperature;
            if (!word) {
                errno = EIO;
                return -1;
            }
            request.data->word = static_cast<uint16_t>(*word);
            return 0;
        });
    }

    long address = 0;
    int calls = 0;
    bool reachable = true;
    uint8_t maker_length = 5;
    std::optional<int> status = 0;
    std::optional<int> temperature = 0xFC00 | 40 * 4;
};

} // namespace

TEST(PowerSupplySensor, ReadsTheTemperature) {
    FakePowerSupply supply;
    int degrees = 0;
    EXPECT_EQ(pmbus_read_power_status(1, &degrees), 0);
    EXPECT_EQ(degrees, 40);
    EXPECT_EQ(supply.address, 0x58);
    EXPECT_EQ(pmbus_read_power_status(2, &degrees), 0);
    EXPECT_EQ(supply.address, 0x59);

    supply.temperature = 101 * 4;
    EXPECT_EQ(pmbus_read_power_status(0, &degrees), -2);
    EXPECT_EQ(degrees, 101);
    EXPECT_EQ(supply.address, 0x25);
    supply.temperature.reset();
    EXPECT_EQ(pmbus_read_power_status(0, &degrees), -2);
    EXPECT_EQ(degrees, 255);

    supply.status = 0x40;
    EXPECT_EQ(pmbus_read_power_status(0, &degrees), -1);
    supply.status.reset();
    EXPECT_EQ(pmbus_read_power_status(0, &degrees), -1) << "a status that cannot be read means off";
    EXPECT_EQ(pmbus_read_power_status(3, &degrees), -2);
}

TEST(PowerSupplySensor, IsGivenUpWhenAbsent) {
    FakePowerSupply supply;
    supply.maker_length = 0;
    int degrees = 7;
    EXPECT_EQ(pmbus_read_power_status(0, &degrees), -2);
    supply.maker_length = 5;
    const int calls = supply.calls;
    EXPECT_EQ(pmbus_read_power_status(0, &degrees), -2);
    EXPECT_EQ(supply.calls, calls);
    EXPECT_EQ(degrees, 7);
}

TEST(PowerSupplySensor, IsGivenUpWhenTheBusFails) {
    FakePowerSupply supply;
    supply.reachable = false;
    EXPECT_EQ(pmbus_read_power_status(0, nullptr), -2);
    supply.reachable = true;
    EXPECT_EQ(pmbus_read_power_status(0, nullptr), -2);
}
