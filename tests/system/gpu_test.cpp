#include <ostra/system.h>

#include "tests/rig/test.h"
#include "tests/system/tool_answers.h"

#include <cstdlib>

namespace {

constexpr char gpu_tool[] = "/sbin/gpuhal_app";

void gpu_tool_answers(const std::vector<std::pair<std::string, std::string>> &replies, int status = 0) {
    tool_answers(gpu_tool, replies, status);
}

std::vector<GPU_INFO> listed_cards() {
    GPU_INFO *list = nullptr;
    int count = -1;
    EXPECT_EQ(Get_GPU_List(&list, &count), 0);
    std::vector<GPU_INFO> cards(list, list + count);
    free(list);
    return cards;
}

} // namespace

TEST(GpuList, IsParsedFromTheRight) {
    gpu_tool_answers({{"-l", "10de:NVIDIA:GeForce GT 1030:external:2\\n"
                             "8086:Intel:UHD 630:internal:0\\n"
                             "1:too:few:fields\\n"
                             "00:1:1002:AMD Inc.:Radeon: Pro:FPGA:x\\n"
                             "ab:Some:Card:odd:6"}});
    const auto cards = listed_cards();
    ASSERT_EQ(cards.size(), 4u);
    EXPECT_EQ(cards[0].id, 0x10de);
    EXPECT_STREQ(cards[0].vendor, "NVIDIA");
    EXPECT_STREQ(cards[0].name, "GeForce GT 1030");
    EXPECT_EQ(std::tuple(cards[0].internal, cards[0].flags, cards[0].kind), std::tuple(0, 2, 2));
    EXPECT_EQ(std::tuple(cards[1].internal, cards[1].flags, cards[1].kind), std::tuple(1, 0, 1));
    EXPECT_STREQ(cards[2].vendor, "Radeon");
    EXPECT_STREQ(cards[2].name, " Pro");
    EXPECT_EQ(std::tuple(cards[2].flags, cards[2].kind), std::tuple(0, 3));
    EXPECT_EQ(std::tuple(cards[3].id, cards[3].kind, cards[3].flags), std::tuple(0xab, 0, 6));
    EXPECT_EQ(Is_dGPU_Insert(), 1);
    EXPECT_EQ(Is_HVX_Usable_dGPU_Insert(), 1);
    EXPECT_COMMANDS("/sbin/gpuhal_app -l", "/sbin/gpuhal_app -l", "/sbin/gpuhal_app -l");

    gpu_tool_answers({{"-l", "8086:Intel:UHD 630:internal:2\\n10de:NVIDIA:GT:external:0"}});
    EXPECT_EQ(Is_dGPU_Insert(), 1);
    EXPECT_EQ(Is_HVX_Usable_dGPU_Insert(), 0);
    gpu_tool_answers({});
    EXPECT_TRUE(listed_cards().empty());
    EXPECT_EQ(Is_dGPU_Insert(), 0);

    rig::erase(gpu_tool);
    GPU_INFO *list = nullptr;
    int count = 0;
    EXPECT_EQ(Get_GPU_List(&list, &count), -1);
    EXPECT_EQ(Get_GPU_List(nullptr, &count), -1);
}

TEST(GpuSupport, LevelsAnswerTheQuestions) {
    struct Case {
        const char *line;
        int result, gpu, discrete, fully;
    };
    for (const Case &c : {Case{"support=0", 0, 0, 0, 0},
                          {"support=1", 0, 1, 0, 0},
                          {"support=2", 0, 1, 1, 1},
                          {"support=3\\nsupport=2", 0, 1, 1, 0},
                          {"support=x", -1, 0, 0, 0},
                          {"level=2", -1, 0, 0, 0}}) {
        SCOPED_TRACE(c.line);
        gpu_tool_answers({{"-x 0 3", c.line}});
        int level = -7;
        EXPECT_EQ(Get_GPU_Support(&level), c.result);
        EXPECT_EQ(Is_GPU_Support(), c.gpu);
        EXPECT_EQ(Is_dGPU_Support(), c.discrete);
        EXPECT_EQ(Is_dGPU_Fully_Support_HVX(), c.fully);
    }
    EXPECT_EQ(Get_GPU_Support(nullptr), -1);
    rig::erase(gpu_tool);
    EXPECT_EQ(Is_GPU_Support(), 0);
}

TEST(GpuTool, IsGivenCardIdsInHexadecimal) {
    gpu_tool_answers({{"-x 0 2", "1"}, {"-x 1002 1", "2"}, {"-c 1002 4", "0"}, {"-k 1002 1", "-3"}});
    EXPECT_EQ(Is_Accelerator_Card_Support(), 1);
    EXPECT_EQ(Is_GPU_Need_Iommu_Workground(0x1002), 1);
    EXPECT_EQ(Is_Change_GPU_Mode_Reboot(0x1002, 4), 0);
    EXPECT_EQ(Kick_GPU_Iommu_State(0x1002, 1), -1);
    EXPECT_EQ(Kick_GPU_Iommu_State(0x1002, 0), 0) << "nothing printed";
    EXPECT_COMMANDS("/sbin/gpuhal_app -x 0 2", "/sbin/gpuhal_app -x 1002 1", "/sbin/gpuhal_app -c 1002 4",
                    "/sbin/gpuhal_app -k 1002 1", "/sbin/gpuhal_app -k 1002 0");

    for (const int mode : {0, 1, 2, 4, 8, 3})
        EXPECT_EQ(Set_GPU_Driver_Mode(0xff, mode, 5, 6), mode == 3 ? -1 : 0);
    EXPECT_EQ(Reset_GPU_Driver_Mode(-1), 0);
    EXPECT_COMMANDS("/sbin/gpuhal_app -r ff", "/sbin/gpuhal_app -d ff", "/sbin/gpuhal_app -e ff 2 5 6",
                    "/sbin/gpuhal_app -e ff 4 0 0", "/sbin/gpuhal_app -e ff 8 0 0",
                    "/sbin/gpuhal_app -r ffffffff");

    gpu_tool_answers({}, 1);
    EXPECT_EQ(Set_GPU_Driver_Mode(1, 0, 0, 0), -1);
    rig::erase(gpu_tool);
    EXPECT_EQ(Reset_GPU_Driver_Mode(1), -1);
    EXPECT_EQ(Kick_GPU_Iommu_State(1, 0), -1);
    EXPECT_EQ(Is_Accelerator_Card_Support(), 0);
}

TEST(GpuStatus, TakesTheFieldsThatHoldTheirKeys) {
    gpu_tool_answers({{"-s 10de", "active_status=1,real_status=3,driverzpkg=NvKernelDriver,"
                                  "driver_installed=1,in_used=HVX Velk,transcode=1,display=0,pcie_slot=2\\n"},
                      {"-s 1", "active_status=5,,pcie_slot=9,driver_installed=1"},
                      {"-L 10de", "temperature=47\\nusage=12\\nmemory=300/4096\\nfan=33\\n"
                                  "power=20/75\\nclock=1500\\nnoise"}});
    GPU_DRIVER_STATUS driver{};
    EXPECT_EQ(Get_GPU_Driver_Status(0x10de, &driver), 0);
    EXPECT_EQ(std::tuple(driver.active_status, driver.real_status, driver.driver_installed, driver.transcode,
                         driver.display, driver.pcie_slot),
              std::tuple(1, 3, 1, 1, 0, 2));
    EXPECT_STREQ(driver.driver_zpkg, "NvKernelDriver");
    EXPECT_STREQ(driver.in_use, "HVX Velk");

    GPU_DRIVER_STATUS partial{.pcie_slot = 4};
    EXPECT_EQ(Get_GPU_Driver_Status(1, &partial), 0);
    EXPECT_EQ(std::tuple(partial.active_status, partial.driver_installed, partial.pcie_slot),
              std::tuple(5, 1, 4));
    EXPECT_EQ(Get_GPU_Driver_Status(2, &partial), -1) << "no line";
    EXPECT_EQ(Get_GPU_Driver_Status(1, nullptr), -1);

    GPU_LIVE_STATUS live{};
    EXPECT_EQ(Get_GPU_Status(0x10de, &live), 0);
    EXPECT_EQ(std::tuple(live.temperature, live.usage, live.memory_second, live.memory_first, live.fan,
                         live.power_second, live.power_first),
              std::tuple(47, 12, 4096, 300, 33, 75, 20));
    EXPECT_EQ(Get_GPU_Status(2, &live), 0);
    EXPECT_EQ(Get_GPU_Status(2, nullptr), -1);
}

namespace {

struct Unit {
    bool hdmi;
    const char *support;
    const char *cards;
    std::string driver; ///< of card 10de
    bool codec;
};

void lay_out(const Unit &unit) {
    rig::fact("Hardware", "HDMI", unit.hdmi ? "TRUE" : "FALSE");
    rig::fact("Packages", "Trensil", unit.codec ? "TRUE" : "FALSE");
    gpu_tool_answers({{"-x 0 3", unit.support}, {"-l", unit.cards}, {"-s 10de", unit.driver}});
}

constexpr char usable_card[] = "10de:NVIDIA:GT:external:2";
// The driver status of a card, in the tool's order.
std::string driver(int real_status, int installed, int transcode) {
    return "active_status=1,real_status=" + std::to_string(real_status) +
           ",driverzpkg=NvKernelDriver,driver_installed=" + std::to_string(installed) +
           ",in_used=,transcode=" + std::to_string(transcode);
}
const std::string transcodes = driver(2, 1, 1);

} // namespace

TEST(HardwareTranscoding, IsOfferedWhenACardAndTheCodecCan) {
    struct Case {
        Unit unit;
        int offered;
    };
    const Case cases[] = {
        {{false, "support=2", usable_card, transcodes, true}, 1},
        {{false, "support=2", usable_card, transcodes, false}, 0},
        {{false, "support=1", usable_card, transcodes, true}, -1},
        {{false, "support=2", "10de:NVIDIA:GT:external:0", transcodes, true}, -1},
        {{false, "support=2", usable_card, driver(2, 0, 1), true}, 0},
        {{false, "support=2", usable_card, driver(1, 1, 1), true}, 0},
        {{true, "support=0", "", "", true}, 1},
        {{true, "support=0", "", "", false}, 0},
        {{true, "support=2", usable_card, driver(2, 1, 0), true}, 0},
        {{true, "support=2", usable_card, transcodes, true}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.unit.hdmi << c.unit.support << c.unit.driver << c.unit.codec);
        lay_out(c.unit);
        EXPECT_EQ(HWTS_Support(), c.offered);
    }

    lay_out(cases[0].unit);
    EXPECT_EQ(Is_HWTS_Enabled(), 0);
    rig::set("Trensil", "Enable", "TRUE", "/etc/config/zpkg.conf");
    EXPECT_EQ(Is_HWTS_Enabled(), 1);
    lay_out(cases[1].unit);
    EXPECT_EQ(Is_HWTS_Enabled(), 0);
}

TEST(HardwareTranscoding, OtherSwitches) {
    lay_out({false, "support=1", "", "", false});
    EXPECT_EQ(HDVELK_Support(), 0);
    lay_out({true, "support=1", "", "", false});
    EXPECT_EQ(HDVELK_Support(), 1);
    lay_out({false, "support=3", "", "", false});
    EXPECT_EQ(HDVELK_Support(), 1);

    EXPECT_EQ(Transcode_Support(), 1);
    rig::set("FUNC", "Transcode", "0", "/var/.application.conf");
    EXPECT_EQ(Transcode_Support(), 0);
}

TEST(VideoMemory, IsAskedOfItsTools) {
    int size = 0;
    EXPECT_EQ(Is_Vram_Support(), 0);
    EXPECT_EQ(Get_Vram_Size(&size), 0) << "a missing tool says nothing";
    EXPECT_EQ(size, 512);
    rig::stand_in("/sbin/vram_config", {.output = "1024\n"});
    EXPECT_EQ(Is_Vram_Support(), 1);
    EXPECT_EQ(Get_Vram_Size(&size), 0);
    EXPECT_EQ(size, 1024);
    rig::stand_in("/sbin/vram_config", {.output = "unknown\n"});
    EXPECT_EQ(Get_Vram_Size(&size), -1);
    EXPECT_EQ(size, 1024);
    EXPECT_EQ(Get_Vram_Size(nullptr), -1);

    EXPECT_EQ(Set_Vram_Size(2048), 0);
    EXPECT_EQ(Set_Vram_Size(-1), -1);
    rig::stand_in("/sbin/vram_config", {.status = 1});
    EXPECT_EQ(Set_Vram_Size(256), -1);
    EXPECT_COMMANDS("/sbin/vram_config --readvramconfig", "/sbin/vram_config --readvramconfig",
                    "/sbin/vram_config --writevramconfig 2048", "/sbin/vram_config --writevramconfig 256");

    VRAM_USAGE usage{7, 7};
    EXPECT_EQ(Get_Vram_Usage(&usage), 0);
    EXPECT_EQ(std::pair(usage.size, usage.usage), std::pair(int64_t{0}, int64_t{0}));
    rig::stand_in("/usr/local/sbin/amdgpu_vram_inf",
                  {.output = "vramsize   = 8589934592\nvramusage  = 1048576\nvisible = 3\n"});
    EXPECT_EQ(Get_Vram_Usage(&usage), 0);
    EXPECT_EQ(std::pair(usage.size, usage.usage), std::pair(int64_t{8589934592}, int64_t{1048576}));
    EXPECT_EQ(Get_Vram_Usage(nullptr), -1);
}

TEST(VirtualMachines, AreRunningWhenTheToolSaysSo) {
    EXPECT_EQ(Is_VMs_Running(), 0);
    rig::stand_in("/sbin/zvs", {.output = "vm1 stopped\nvm2 running\n"});
    EXPECT_EQ(Is_VMs_Running(), 1);
    rig::stand_in("/sbin/zvs", {.output = "vm1 stopped\n"});
    EXPECT_EQ(Is_VMs_Running(), 0);
    EXPECT_COMMANDS("/sbin/zvs list vms", "/sbin/zvs list vms");
}
