#include <ostra/system.h>

#include "tests/rig/test.h"
#include "tests/system/tool_answers.h"

#include <cstdlib>

namespace {

constexpr char hal_app[] = "/sbin/hal_app";

constexpr char sriov_listing[] = "stray = line\\n"
                                 "[Global]\\n"
                                 "sriov_pci_slot_1 = 8\\n"
                                 "sriov_pci_slot_3 = 4\\n"
                                 "\\n"
                                 "[0]\\n"
                                 "vendor_device_id = 8086:1572\\n"
                                 "vendor_name = Intel Corporation\\n"
                                 "device_name = Ethernet Controller X710\\n"
                                 "device_type = NIC\\n"
                                 "pci_slot = 18446744073709551615\\n"
                                 "pf_id = -\\n"
                                 "pci_bus_num = 03\\n"
                                 "resource_use = eth4 eth5\\n"
                                 "device_name_extra = not a key\\n"
                                 "\\n"
                                 "ignored = after the record\\n"
                                 "[1]\\n"
                                 "vendor_name = Second\\n"
                                 "\\n"
                                 "[2]\\n"
                                 "vendor_name = left open\\n";

} // namespace

TEST(HardwareQueries, AnswerYesOrNo) {
    struct Case {
        const char *request, *reply;
        int (*query)();
        int answer;
    };
    const Case cases[] = {
        {"--se_sys_get_nickname enc_sys_id=root", "ZS-APEX-8\\n", Is_APEX_Dedicated_Model, 1},
        {"--se_sys_get_nickname enc_sys_id=root", "\\nAPEX\\n", Is_APEX_Dedicated_Model, 0},
        {"--check_qat_support", "2\\n", Is_Intel_QAT_Support, 1},
        {"--check_qat_support", "0\\n", Is_Intel_QAT_Support, 0},
        {"--check_sriov_support", "-1", Is_SRIOV_Support, 1},
        {"--check_sriov_support", "no", Is_SRIOV_Support, 0},
        {"--check_powerbtn_bypass_support", "Yes\\n", Is_PowerBtn_ByPass_Support, 1},
        {"--check_powerbtn_bypass_support", "n", Is_PowerBtn_ByPass_Support, 0},
        {"--get_powerbtn_bypass", "1\\n", Get_PowerBtn_ByPass, 1},
        {"--get_powerbtn_bypass", "2\\n", Get_PowerBtn_ByPass, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        tool_answers(hal_app, {{c.request, c.reply}});
        EXPECT_EQ(c.query(), c.answer);
        rig::erase(hal_app);
        EXPECT_EQ(c.query(), 0);
    }

    for (const auto &[reply, answer] : {std::pair{"2\\n", 1}, {"1\\n", 0}, {"", 0}}) {
        tool_answers("/sbin/storage_util", {{"--ssdcache_get_convert_status", reply}});
        EXPECT_EQ(Is_SSD_Cache_Upgrading(), answer);
    }
}

TEST(HardwareQueries, PowerButtonBypassIsSet) {
    rig::stand_in(hal_app, {.status = 3});
    EXPECT_EQ(Set_PowerBtn_ByPass(1), 3);
    EXPECT_EQ(Set_PowerBtn_ByPass(2), 3);
    EXPECT_COMMANDS("/sbin/hal_app --set_powerbtn_bypass value=1",
                    "/sbin/hal_app --set_powerbtn_bypass value=0");
}

TEST(SriovDevices, CountOnlyClosedRecords) {
    tool_answers(hal_app, {{"--sriov_get_info obj_index=-1", sriov_listing}});
    SRIOV_DEV_INFO *list = nullptr;
    int count = 0;
    ASSERT_EQ(Get_SRIOV_Dev_List(&list, &count), 0);
    ASSERT_EQ(count, 2);
    const SRIOV_DEV_INFO &first = list[0];
    EXPECT_STREQ(first.obj_index, "0");
    EXPECT_STREQ(first.vendor_device_id, "8086:1572");
    EXPECT_STREQ(first.vendor_name, "Intel Corporation");
    EXPECT_STREQ(first.device_name, "Ethernet Controller X710");
    EXPECT_STREQ(first.device_type, "NIC");
    EXPECT_EQ(first.pci_slot, UINT64_MAX);
    EXPECT_STREQ(first.pf_id, "-");
    EXPECT_STREQ(first.pci_bus_num, "03");
    EXPECT_STREQ(first.pci_domain_num, "");
    EXPECT_STREQ(first.resource_use, "eth4 eth5");
    EXPECT_STREQ(list[1].obj_index, "1");
    EXPECT_STREQ(list[1].vendor_name, "Second");
    free(list);

    SRIOV_GLOBAL_INFO *global = nullptr;
    ASSERT_EQ(Get_SRIOV_Global_Info(&global), 0);
    ASSERT_NE(global, nullptr);
    ASSERT_EQ(global->count, 2);
    EXPECT_EQ(std::pair(global->entries[0].slot, global->entries[0].value), std::pair(1, 8));
    EXPECT_EQ(std::pair(global->entries[1].slot, global->entries[1].value), std::pair(3, 4));
    Free_SRIOV_Global_Info(global);
    Free_SRIOV_Global_Info(nullptr);

    tool_answers(hal_app,
                 {{"--sriov_get_info obj_index=-1", "[0]\\nvendor_name = a\\n\\n[1]\\nvendor_name = b\\n"}});
    ASSERT_EQ(Get_SRIOV_Dev_List(&list, &count), 0);
    EXPECT_EQ(count, 1);
    free(list);
    ASSERT_EQ(Get_SRIOV_Global_Info(&global), 0);
    EXPECT_EQ(global, nullptr);

    rig::erase(hal_app);
    EXPECT_EQ(Get_SRIOV_Dev_List(&list, &count), -1);
    EXPECT_EQ(Get_SRIOV_Global_Info(&global), -1);
    EXPECT_EQ(Get_SRIOV_Dev_List(nullptr, &count), -1);
}

TEST(SriovDevices, OneIsAskedForByItsIndex) {
    tool_answers(hal_app, {{"--sriov_get_info obj_index=7", "[7]\\nvendor_name = Intel\\npci_slot = 4\\n"}});
    SRIOV_DEV_INFO info{};
    EXPECT_EQ(Get_SRIOV_Dev_Info(7, &info), 0);
    EXPECT_STREQ(info.obj_index, "7");
    EXPECT_STREQ(info.vendor_name, "Intel");
    EXPECT_EQ(info.pci_slot, 4u);
    EXPECT_EQ(Get_SRIOV_Dev_Info(7, nullptr), -1);
}

TEST(PassThroughDevices, HaveTheirOwnKeys) {
    tool_answers(hal_app, {{"--pt_dev_get_info obj_index=-1,member_id=-1",
                            "[vga0]\\ndevice_name = Radeon\\nresource_use = none\\nnic_name = \\n"
                            "primary_vga = 1\\niommu_group = 14\\nclass_id = 0x030000\\n\\n"}});
    PT_DEV_INFO *list = nullptr;
    int count = 0;
    ASSERT_EQ(Get_Support_PT_Dev_List(&list, &count), 0);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(list[0].obj_index, "vga0");
    EXPECT_STREQ(list[0].device_name, "Radeon");
    EXPECT_STREQ(list[0].resource_use, "none");
    EXPECT_STREQ(list[0].nic_name, "");
    EXPECT_EQ(std::tuple(list[0].primary_vga, list[0].iommu_group, list[0].class_id),
              std::tuple(1, 14, 0x030000));
    free(list);
}

TEST(Processors, AreCountedFromSysfs) {
    int online = -1, present = -1;
    EXPECT_EQ(Get_CPU_Online_Count(&online, &present), -1);

    rig::put("/sys/devices/system/cpu/present", "0\n");
    EXPECT_EQ(Get_CPU_Online_Count(&online, &present), 0);
    EXPECT_EQ(std::pair(online, present), std::pair(1, 1));

    rig::put("/sys/devices/system/cpu/present", "0-3\n");
    rig::put("/sys/devices/system/cpu/cpu1/online", "1\n");
    rig::put("/sys/devices/system/cpu/cpu2/online", "0\n");
    EXPECT_EQ(Get_CPU_Online_Count(&online, &present), -1) << "cpu3 cannot be read";
    rig::put("/sys/devices/system/cpu/cpu3/online", "1\n");
    EXPECT_EQ(Get_CPU_Online_Count(&online, &present), 0);
    EXPECT_EQ(std::pair(online, present), std::pair(3, 4));
    EXPECT_EQ(Get_CPU_Online_Count(nullptr, &present), -1);

    rig::put("/sys/devices/system/cpu/present", "1-3\n");
    EXPECT_EQ(Get_CPU_Online_Count(&online, &present), -1);
}

TEST(Processors, SomeOlderModelsReadTooHot) {
    EXPECT_EQ(std::string(env_cfg[7].model), "Nothing");
    rig::stand_in("/bin/grep", {.status = 1, .script = "case \"$1\" in 'E5300  @ 2.60GHz') exit 0;; esac"});
    EXPECT_EQ(grep_cpuinfo(), 1);
    EXPECT_EQ(Get_CPU_Descreased_Temp(), 21);
    EXPECT_EQ(Get_Sys_Descreased_Temp(), 5);
    const rig::Lines searched = rig::commands();
    ASSERT_EQ(searched.size(), 6u);
    EXPECT_EQ(searched[0], "/bin/grep 'E7400  @ 2.80GHz' /proc/cpuinfo");

    rig::stand_in("/bin/grep", {.status = 1});
    EXPECT_EQ(grep_cpuinfo(), -1);
    EXPECT_EQ(Get_CPU_Descreased_Temp(), 0);
    EXPECT_EQ(Get_Sys_Descreased_Temp(), 0);
}
