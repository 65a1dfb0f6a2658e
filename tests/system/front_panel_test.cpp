#include <ostra/system.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstring>
#include <optional>

namespace {

constexpr unsigned long receive_request = 0x81304D00;
constexpr unsigned long send_request = 0x41304D01;

struct Sent {
    std::string target;
    int message;
    long wparam;
    long lparam;
    std::string text;
    bool operator==(const Sent &) const = default;
};

// Stands in for the message engine: keeps what was sent, and fails when told to.
struct FakeEngine {
    FakeEngine() {
        rig::put("/dev/msgeng", "");
        rig::on_ioctl([this](const rig::Ioctl &call) -> std::optional<int> {
            if (call.path != "/dev/msgeng")
                return std::nullopt;
            if (failing) {
                errno = EIO;
                return -1;
            }
            auto &record = *static_cast<MSGENG_MESSAGE *>(call.argument);
            if (call.request == receive_request) {
                record = incoming;
                return 0;
            }
            EXPECT_EQ(call.request, send_request);
            raw.emplace_back(reinterpret_cast<const char *>(&record), sizeof record);
            sent.push_back({record.target, record.message, static_cast<long>(record.wparam),
                            static_cast<long>(record.lparam), record.text});
            return 0;
        });
    }

    std::vector<Sent> sent;
    std::vector<std::string> raw;
    MSGENG_MESSAGE incoming{};
    bool failing = false;
};

void panel_daemon_runs(bool running) { rig::stand_in("/sbin/pidof", {.status = running ? 0 : 1}); }

} // namespace

TEST(MessageEngine, SendsWholeRecordsAndReportsTheDescriptorOnce) {
    FakeEngine engine;
    const std::string longest_text(256, 'x');
    const int fd = SendMessageEx("fifteen-letters", 7, -2, 1L << 40, longest_text.c_str());
    EXPECT_GT(fd, 2);
    EXPECT_EQ(SendMessage("sixteen-letters!", 1, 2, 3), -1);
    EXPECT_EQ(SendMessageEx(nullptr, 1, 2, 3, (longest_text + "y").c_str()), -1);
    EXPECT_EQ(SendMessage(nullptr, 1, 2, 3), 0);
    EXPECT_EQ(Open_Message_Engine(), fd);

    ASSERT_EQ(engine.raw.size(), 2u);
    const std::string expected_first = std::string("fifteen-letters\0"
                                                   "\7\0\0\0"
                                                   "\0\0\0\0",
                                                   24) +
                                       std::string("\xfe\xff\xff\xff\xff\xff\xff\xff", 8) +
                                       std::string("\0\0\0\0\0\1\0\0", 8) + longest_text +
                                       std::string(8, '\0');
    EXPECT_EQ(engine.raw[0], expected_first);
    const std::string expected_second = std::string(16, '\0') + std::string("\1\0\0\0\0\0\0\0", 8) +
                                        std::string("\2\0\0\0\0\0\0\0\3\0\0\0\0\0\0\0", 16) +
                                        std::string(264, '\0');
    EXPECT_EQ(engine.raw[1], expected_second);
    ASSERT_EQ(engine.sent.size(), 2u);
    EXPECT_EQ(engine.sent[0], (Sent{"fifteen-letters", 7, -2, 1L << 40, longest_text}));

    engine.incoming.message = 42;
    std::strcpy(engine.incoming.text, "hello");
    MSGENG_MESSAGE received{};
    EXPECT_EQ(GetMessage(&received), 0);
    EXPECT_EQ(received.message, 42);
    EXPECT_STREQ(received.text, "hello");

    Close_Message_Engine();
    EXPECT_GT(GetMessage(&received), 2);
    EXPECT_EQ(GetMessage(nullptr), -1);
}

TEST(MessageEngine, ReportsFailures) {
    EXPECT_LT(SendMessage("sysmond", 100, 20, 0), 0);
    EXPECT_LT(Open_Message_Engine(), 0);

    FakeEngine engine;
    engine.failing = true;
    MSGENG_MESSAGE received{};
    EXPECT_EQ(GetMessage(&received), -1);
    EXPECT_EQ(SendMessage("sysmond", 100, 20, 0), -1);
    const char *lines[] = {"a", "b"};
    EXPECT_EQ(SendMultipleMessage("sysmond", 100, 19, 2, lines), -1);
    EXPECT_EQ(SendMultipleMessage("sysmond", 100, 19, 2, nullptr), -1);
}

TEST(FrontPanel, TellsTheDaemon) {
    FakeEngine engine;
    panel_daemon_runs(true);
    const char *lines[] = {"a", nullptr, "c"};
    EXPECT_EQ(Show_LCD_Message(lines, 3), 0);
    EXPECT_EQ(Hide_LCD_Message(), 0);
    EXPECT_EQ(Switch_LCD_Main_Display(), 0);
    EXPECT_EQ(Set_Hardware_Error(0, 1, 5, "ignored"), 0);
    EXPECT_EQ(Set_Hardware_Error(1, 1, 6, "fan"), 0);
    EXPECT_EQ(Set_Hardware_Error(1, 0, 6, nullptr), 0);
    EXPECT_EQ(Set_Hardware_Error(2, 1, 6, "nothing"), 0);
    EXPECT_EQ(SetTimer(3, 500), 0);
    EXPECT_EQ(KillTimer(3), 0);
    EXPECT_EQ(engine.sent, (std::vector<Sent>{{"sysmond", 100, 19, 0, "a"},
                                              {"sysmond", 100, 19, 2, "c"},
                                              {"sysmond", 100, 20, 0, ""},
                                              {"sysmond", 100, 21, 0, ""},
                                              {"sysmond", 100, 38, 5, ""},
                                              {"sysmond", 100, 39, 6, "fan"},
                                              {"sysmond", 100, 40, 6, ""},
                                              {"", 1, 3, 500, ""},
                                              {"", 2, 3, 0, ""}}));
}

TEST(FrontPanel, StartsTheDaemonWithTheLinesWhenItIsDown) {
    panel_daemon_runs(false);
    rig::stand_in("/sbin/sysmond", {.status = 3});
    const char *lines[] = {"a", nullptr, "| c"};
    EXPECT_EQ(Show_LCD_Message(lines, 3), 3);
    EXPECT_COMMANDS("/sbin/pidof sysmond", "/sbin/sysmond -1 a -3 '| c'");

    rig::stand_ins({"/sbin/pidof", "/bin/kill"});
    EXPECT_EQ(Update_System_Display(), 0);
    EXPECT_COMMANDS("/sbin/pidof sysmond", "/bin/kill -HUP");
}

TEST(FrontPanel, PanelControlIsStoredAndAnnounced) {
    EXPECT_EQ(Is_LCD_Panel_Setting_Control_Enabled(), 1);
    EXPECT_EQ(Enable_LCD_Panel_Setting_Control(0), 1);
    EXPECT_EQ(rig::setting("Misc", "LCD Panel Setting Control"), "FALSE");

    FakeEngine engine;
    EXPECT_EQ(Enable_LCD_Panel_Setting_Control(1), 1);
    EXPECT_EQ(Is_LCD_Panel_Setting_Control_Enabled(), 1);
    EXPECT_EQ(engine.sent, (std::vector<Sent>{{"sysmond", 102, 1, 0, ""}}));
    EXPECT_GT(SendMessage("sysmond", 1, 0, 0), 2) << "the engine is closed again";
}

TEST(HardwareMonitor, PassesItsRequests) {
    rig::put("/dev/hwmon", "");
    unsigned char flags = 0x11;
    std::vector<std::pair<unsigned long, int>> requests;
    rig::on_ioctl([&](const rig::Ioctl &call) -> std::optional<int> {
        if (call.path != "/dev/hwmon")
            return std::nullopt;
        auto *byte = static_cast<unsigned char *>(call.argument);
        requests.emplace_back(call.request,
                              call.request == 0x4004481F ? *static_cast<int *>(call.argument) : *byte);
        if (call.request == 0x40014815)
            *byte = flags;
        if (call.request == 0x80014816)
            flags = *byte;
        return 7;
    });
    EXPECT_EQ(Get_Network_Connection_Status(9), 7);
    EXPECT_EQ(Enable_WOL(1), 7);
    EXPECT_EQ(flags, 0x19);
    EXPECT_EQ(Enable_WOL(0), 7);
    EXPECT_EQ(flags, 0x11);
    char cpu[84], mode[2];
    EXPECT_EQ(Get_CPU_Info(cpu), 7);
    EXPECT_EQ(Get_HD_Power_Saving_Mode(mode), 7);
    EXPECT_EQ(requests.size(), 7u);
    EXPECT_EQ(requests[0], (std::pair{0x4004481FUL, 9}));
    EXPECT_EQ(requests[2], (std::pair{0x80014816UL, 0x19}));
    EXPECT_EQ(requests[5].first, 0x40544832UL);
    EXPECT_EQ(requests[6].first, 0x40024829UL);

    rig::erase("/dev/hwmon");
    EXPECT_LT(Enable_WOL(1), 0);
    EXPECT_LT(Get_CPU_Info(cpu), 0);
}

TEST(Semaphore, IsTakenAndGivenBack) {
    EXPECT_EQ(semaphore_p(), 0);
    ASSERT_EQ(creat_sem(), 1);
    EXPECT_EQ(set_semvalue(), 1);
    EXPECT_EQ(semaphore_p(), 1);
    EXPECT_EQ(semaphore_v(), 1);
    EXPECT_EQ(semaphore_p(), 1);
    EXPECT_EQ(del_semvalue(), 0);
    EXPECT_NE(del_semvalue(), 0);
}

TEST(PanelSwitches, ReadAndWriteTheirWords) {
    struct Case {
        int (*get)();
        int (*set)(int);
        const char *section, *key, *on_word, *off_word;
        int missing;
    };
    const Case cases[] = {
        {Get_Admin_Configured_Status, Set_Admin_Configured_Status, "Misc", "Configured", "TRUE", "FALSE", 0},
        {Get_Admin_Password_Changed, Set_Admin_Password_Changed, "Misc", "Password Changed", "TRUE", "FALSE",
         0},
        {Is_Reset_Password_Switch_Enabled, Enable_Reset_Password_Switch, "Misc", "Reset Password Switch",
         "TRUE", "FALSE", 1},
        {is_netstop_enabled, set_netstop_enable, "MISC", "Stop Network Services", "TRUE", "FALSE", 1},
        {Is_Enable_Write_Cache, Enable_Write_Cache, "MISC", "Enable Write Cache", "1", "0", 0},
        {Is_Setting_After_Boot, Set_Setting_After_Boot, "MISC", "Setting After Boot", "1", "0", 0},
        {Is_Autorun_Enabled, Enable_Autorun, "MISC", "Autorun", "TRUE", "FALSE", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.get(), c.missing);
        EXPECT_EQ(c.set(1), 1);
        EXPECT_EQ(rig::setting(c.section, c.key), c.on_word);
        EXPECT_EQ(c.get(), 1);
        EXPECT_EQ(c.set(0), 1);
        EXPECT_EQ(rig::setting(c.section, c.key), c.off_word);
        EXPECT_EQ(c.get(), 0);
    }
    EXPECT_EQ(Enable_Write_Cache(2), 1);
    EXPECT_EQ(rig::setting("MISC", "Enable Write Cache"), "0");

    rig::set("MISC", "Disk StandBy Timeout Enable", "false");
    rig::set("MISC", "Disk StandBy Timeout", "15");
    rig::set("Misc", "Configured", "true");
    EXPECT_EQ(IsStandbyEnable(), 0);
    EXPECT_EQ(GetStandbyTimeout(), 15);
    EXPECT_EQ(Get_Admin_Configured_Status(), 1);

    const rig::ReadOnly settings;
    EXPECT_EQ(Set_Admin_Configured_Status(0), 0);
}

TEST(PanelSwitches, PrivateHomeRoot) {
    char root[32] = "untouched";
    EXPECT_EQ(Get_Private_Home_Root_Path(root, sizeof root), 0);
    EXPECT_STREQ(root, "untouched");

    EXPECT_EQ(Set_Private_Home_Root_Path("/share/homes"), 1);
    rig::set("Security", "Create Private Home", "true");
    EXPECT_EQ(Get_Private_Home_Root_Path(root, sizeof root), 1);
    EXPECT_STREQ(root, "/share/homes");

    rig::set("Security", "Create Private Home", "FALSE");
    EXPECT_EQ(Set_Private_Home_Root_Path("/a\n[b]"), 0);
    EXPECT_EQ(rig::setting("Security", "Create Private Home"), "FALSE") << "nothing is written";
    EXPECT_EQ(Set_Private_Home_Root_Path(""), 1);
    EXPECT_EQ(rig::setting("Security", "Create Private Home"), "FALSE");
    EXPECT_EQ(rig::setting("Security", "Private Home Root"), "/share/homes");
    EXPECT_EQ(Get_Private_Home_Root_Path(root, sizeof root), 0);
}

TEST(DiskStandby, CountsInTheUnitsOfHdparm) {
    rig::stand_in("/sbin/hdparm");
    for (const auto &[minutes, value] : {std::pair{0, "0"}, {1, "12"}, {20, "240"}, {21, "240"}, {60, "242"}})
        EXPECT_EQ(SetStandbyTimeout("/dev/sda", minutes), 0);
    EXPECT_COMMANDS("/sbin/hdparm -S 0 /dev/sda", "/sbin/hdparm -S 12 /dev/sda",
                    "/sbin/hdparm -S 240 /dev/sda", "/sbin/hdparm -S 240 /dev/sda",
                    "/sbin/hdparm -S 242 /dev/sda");

    for (const char *device : {"-y", "|", "&", static_cast<const char *>(nullptr)})
        EXPECT_EQ(SetStandbyTimeout(device, 5), -1);
    EXPECT_EQ(SetStandbyTimeout("/dev/sda", -1), -1);
    EXPECT_COMMANDS();
    rig::stand_in("/sbin/hdparm", {.status = 2});
    EXPECT_EQ(SetStandbyTimeout("/dev/sdb", 5), 2);
}

TEST(DiskSizeCheck, IsRestartedThroughTheHardwareDaemon) {
    rig::skip_sleeps();
    EXPECT_EQ(Enable_Check_HD_Size(-1, 10), 0);
    EXPECT_JOURNAL();
    EXPECT_EQ(Enable_Check_HD_Size(3600, 10), 0);
    EXPECT_EQ(rig::seconds_slept(), 1);
    EXPECT_EQ(Disable_Check_HD_Size(), 0);
    EXPECT_JOURNAL("Util_Send_Message 4 0 0 0", "Util_Send_Message 3 0 0 0", "Util_Send_Message 4 0 0 0");
}
