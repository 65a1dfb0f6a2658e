#include <ostra/apps.h>

#include "tests/rig/test.h"

#include <fmt/core.h>
#include <sys/sysinfo.h>

namespace {

constexpr char registry[] = "/etc/config/zpkg.conf";
constexpr char run_status[] = "/etc/zpkg_run_status";

long uptime() {
    struct sysinfo info {};
    sysinfo(&info);
    return info.uptime;
}

struct Decoded {
    int op = -9, state = -9, timed_out = -9, flag = -9;
    bool operator==(const Decoded &) const = default;
};

/// Decodes a status whose time lies `ago` seconds before now.
Decoded decode(int op, int state, long ago, int flag, const char *timeouts) {
    Decoded got;
    const std::string status = fmt::format("{}:{}:{}:{}", op, state, uptime() - ago, flag);
    Get_Zpkg_Operation_Status_From_String("P", &got.op, &got.state, &got.timed_out, &got.flag, status.c_str(),
                                          timeouts);
    return got;
}

} // namespace

TEST(PackageStatus, RunAndStopStatusesLastWhileThePackageIsRegistered) {
    rig::set("P", "Name", "The P", registry);
    EXPECT_EQ(Get_Zpkg_Run_Status("P"), -1);
    EXPECT_EQ(Set_Zpkg_Run_Status("P", 3), 0);
    EXPECT_EQ(rig::mode_of(run_status), 0600);
    EXPECT_EQ(Get_Zpkg_Run_Status("P"), 3);
    EXPECT_EQ(Set_Zpkg_Stop_Status("P", 1), 0);
    EXPECT_EQ(Get_Zpkg_Stop_Status("P"), 1);
    EXPECT_EQ(Set_Zpkg_Run_Status("Q", 2), 0);
    EXPECT_EQ(Get_Zpkg_Run_Status("Q"), -1); // not registered: its entry goes
    EXPECT_EQ(rig::setting("Q", "Status", run_status), rig::missing);
    EXPECT_EQ(Set_Zpkg_Run_Status("a]\nStatus = 9", 2), -1);
    EXPECT_EQ(Set_Zpkg_Run_Status(nullptr, 2), -1);

    rig::put(run_status, "[P]\nStatus = 3\n[R]\nStatus =\n[S]\n");
    EXPECT_EQ(Update_Zpkg_Run_Status_Conf(), 0);
    EXPECT_EQ(rig::setting("P", "Status", run_status), "3");
    EXPECT_EQ(rig::setting("R", "Status", run_status), "-1");
    EXPECT_EQ(rig::setting("S", "Status", run_status), "-1");

    EXPECT_EQ(Get_Zpkg_Stop_Time(), -1);
    rig::set("system_info", "stop_time", "1700", "/etc/zpkg_stop_info");
    EXPECT_EQ(Get_Zpkg_Stop_Time(), 1700);
}

TEST(PackageStatus, OperationsTimeOutByTheirOwnLimits) {
    EXPECT_EQ(decode(4, 2, 250, 1, "60,300"), (Decoded{4, 2, 0, 1}));
    EXPECT_EQ(decode(4, 2, 400, 1, "60,300"), (Decoded{4, 2, 1, 1}));
    EXPECT_EQ(decode(4, 2, 400, 0, "60,300"), (Decoded{4, 2, 0, 0}));
    EXPECT_EQ(decode(3, 2, 70, 1, "60,300"), (Decoded{3, 2, 1, 1}));
    EXPECT_EQ(decode(3, 1, 170, 1, "0,0"), (Decoded{3, 1, 0, 1})); // 0 means 180
    EXPECT_EQ(decode(3, 2, 190, 1, "0,0"), (Decoded{3, 2, 1, 1}));
    EXPECT_EQ(decode(3, 2, 1700, 1, "5000,1"), (Decoded{3, 2, 0, 1})); // at most 1,800
    EXPECT_EQ(decode(3, 2, 1900, 1, "5000,1"), (Decoded{3, 2, 1, 1}));
    EXPECT_EQ(decode(3, 2, 1900, 1, "-5,1"), (Decoded{3, 2, 1, 1}));
    EXPECT_EQ(decode(5, 2, 190, 1, "none"), (Decoded{5, 2, 1, 1})); // 180 without a comma
    EXPECT_EQ(decode(2, 2, 5000, 1, "1,1"), (Decoded{2, 2, 0, 1})); // no limit

    Decoded got;
    Get_Zpkg_Operation_Status_From_String("P", &got.op, &got.state, &got.timed_out, &got.flag, "", "1,1");
    EXPECT_EQ(got, (Decoded{-1, -1, 0, -9}));
    Get_Zpkg_Operation_Status_From_String("P", &got.op, &got.state, &got.timed_out, &got.flag, "7", "1,1");
    EXPECT_EQ(got, (Decoded{7, 0, 0, 0})); // missing fields read 0
    Get_Zpkg_Operation_Status_From_String("P", nullptr, nullptr, nullptr, nullptr, "3:2:0:1", "1,1");
}

TEST(PackageStatus, StaleStatusesAreRemovedByTheirReader) {
    EXPECT_EQ(Set_Zpkg_Operation_Status("P", 4, 2, 1), 0);
    EXPECT_EQ(rig::setting("P", "Operating_Status", registry), fmt::format("4:2:{}:1", uptime()));
    rig::set("P", "Timeout", "60,300", registry);
    Decoded got;
    Get_Zpkg_Operation_Status("P", &got.op, &got.state, &got.timed_out, &got.flag);
    EXPECT_EQ(got, (Decoded{4, 2, 0, 1}));
    EXPECT_NE(rig::setting("P", "Operating_Status", registry), rig::missing);

    // A status of an earlier boot is always timed out and removed.
    rig::set("P", "Operating_Status", fmt::format("3:0:{}:1", uptime() + 50), registry);
    Get_Zpkg_Operation_Status("P", &got.op, &got.state, &got.timed_out, &got.flag);
    EXPECT_EQ(got, (Decoded{3, 0, 1, 1}));
    EXPECT_EQ(rig::setting("P", "Operating_Status", registry), rig::missing);

    // States 0 and 1 stay three minutes, the others eight hours.
    rig::set("P", "Operating_Status", fmt::format("1:1:{}:0", uptime() - 200), registry);
    Get_Zpkg_Operation_Status("P", &got.op, &got.state, &got.timed_out, &got.flag);
    EXPECT_EQ(rig::setting("P", "Operating_Status", registry), rig::missing);
    rig::set("P", "Operating_Status", fmt::format("1:2:{}:0", uptime() - 200), registry);
    Get_Zpkg_Operation_Status("P", &got.op, &got.state, &got.timed_out, &got.flag);
    EXPECT_NE(rig::setting("P", "Operating_Status", registry), rig::missing);
    Get_Zpkg_Operation_Status(nullptr, &got.op, &got.state, &got.timed_out, &got.flag);
}

TEST(PackageStatus, OfficialPackagesSetting) {
    EXPECT_EQ(Set_ZPKG_Check_Official(1), 0);
    EXPECT_EQ(rig::setting("ZPKG Management", "Check_Official"), "TRUE");
    EXPECT_EQ(Set_ZPKG_Check_Official(0), 0);
    EXPECT_EQ(rig::setting("ZPKG Management", "Check_Official"), "FALSE");
    EXPECT_EQ(Check_Official_ZPKG(), 0);
}
