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
