#include <ostra/network.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <functional>

namespace {

constexpr char table[] = "/etc/config/br.conf";
constexpr char log_file[] = "/var/log/network/br_util.log";

/// The interfaces that the main configuration has in use, and a folder for the log.
void unit_with_interfaces() {
    rig::set("Network", "Interface Number", "2");
    for (const char *iface : {"eth0", "eth1", "bond0"})
        rig::set(iface, "Configure", "TRUE");
    rig::put_folder("/var/log/network");
}

/// The log's lines without their times.
rig::Lines logged() {
    rig::Lines lines;
    std::string text = rig::content(log_file);
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start + 22, end - start - 22));
    return lines;
}

} // namespace

TEST(BridgeTable, NumbersBridgesFromTheLowestFree) {
    unit_with_interfaces();
    EXPECT_EQ(BR_Add("lan", "vm"), 0);
    EXPECT_EQ(BR_Add("guest", "vm"), 0);
    EXPECT_EQ(rig::setting("Mapping", "guest", table), "1");
    EXPECT_EQ(rig::setting("br_1", "br_if", table), "none");
    EXPECT_EQ(BR_Del("lan", "vm"), 0);
    EXPECT_EQ(rig::setting("br_0", "br_name", table), rig::missing);
    EXPECT_EQ(BR_Add("third", "vm"), 0);
    EXPECT_EQ(rig::setting("Mapping", "third", table), "0");
    int ids[4];
    EXPECT_EQ(BR_Enumerate(ids, 4), 2);
    EXPECT_EQ(ids[0] * 10 + ids[1], 1);
    EXPECT_EQ(BR_Add("guest", "other"), -1);
    EXPECT_EQ(logged(), rig::Lines{"Error: br_name is already created!"});
    const std::string stamp = rig::content(log_file).substr(0, 22);
    EXPECT_EQ(stamp.size(), 22U);
    EXPECT_EQ(stamp.front(), '[');
    EXPECT_EQ(stamp.substr(20), "] ");
}

TEST(BridgeTable, RefusesNamesThatCouldNotBeItsOwn) {
    unit_with_interfaces();
    const std::string longest(32, 'b');
    for (const char *name : {"eth5", "BOND", "tbtbr0", "global", "3com", "my bridge", "a.b", "x]", "x=y",
                             "t\tab", "", "br\n[Global]"})
        EXPECT_EQ(BR_Add(name, "vm"), -1) << name;
    EXPECT_EQ(BR_Add((longest + "b").c_str(), "vm"), -1);
    EXPECT_EQ(BR_Add("lan", (longest + "o").c_str()), -1);
    for (const char *owner : {"", " vm", "vm\t"})
        EXPECT_EQ(BR_Add("lan", owner), -1) << "an owner that would not read back: '" << owner << "'";
    EXPECT_EQ(BR_Add(nullptr, "vm"), -1);
    EXPECT_EQ(rig::content(log_file), rig::missing);

    EXPECT_EQ(BR_Add(longest.c_str(), longest.c_str()), 0);
    BR_INFO info;
    ASSERT_EQ(BR_Get_Info(longest.c_str(), &info), 0);
    EXPECT_EQ(std::string{info.owner}, longest.substr(0, 31));
    EXPECT_EQ(BR_Set_Dedicated(longest.c_str(), "1", longest.substr(0, 31).c_str()), -1);
    EXPECT_EQ(BR_Del(longest.c_str(), longest.c_str()), 0);
}

TEST(BridgeTable, AttachesOneMainInterfaceAndAnySlaves) {
    unit_with_interfaces();
    ASSERT_EQ(BR_Add("lan", "vm"), 0);
    EXPECT_EQ(BR_Add_Interface("lan", "eth0", "vm"), 0);
    EXPECT_EQ(rig::setting("br_0", "br_if", table), "eth0");
    EXPECT_EQ(rig::setting("eth0", "br_slave", table), "False");
    EXPECT_EQ(BR_Add_Interface("lan", "eth1", "vm"), -1);
    EXPECT_EQ(BR_Add_Slave_Interface("lan", "eth1", "vm"), 0);
    EXPECT_EQ(BR_Add_Slave_Interface("lan", "bond0", "vm"), 0);
    EXPECT_EQ(BR_Add_Slave_Interface("lan", "eth1", "vm"), -1);
    EXPECT_EQ(BR_Add_Interface("lan", "eth2", "vm"), -1);
    rig::set("eth2", "Configure", "true");
    EXPECT_EQ(BR_Add_Slave_Interface("lan", "eth2", "vm"), -1);
    EXPECT_EQ(BR_Del_Interface("lan", "eth1", "vm"), -1);
    EXPECT_EQ(BR_Del_Slave_Interface("lan", "eth0", "vm"), -1);
    EXPECT_EQ(BR_Del_Slave_Interface("lan", "eth1", "intruder"), -1);
    EXPECT_EQ(logged(),
              (rig::Lines{"Error: already assigned an interface", "Error: interface already assigned!",
                          "Error: interface not exist", "Error: interface not exist",
                          "Error: Can't del slave interface via del_if()!",
                          "Error: Can't del interface via del_slave_if()!", "Error: Wrong bridge owner!"}));

    char real[16];
    EXPECT_EQ(BR_Get_Real_Interface_Name("bond0", real, sizeof real), 0);
    EXPECT_STREQ(real, "lan");
    EXPECT_EQ(BR_Get_Real_Interface_Name("eth9", real, sizeof real), 0);
    EXPECT_STREQ(real, "eth9");

    EXPECT_EQ(BR_Del_Interface("lan", "eth0", "vm"), 0);
    EXPECT_EQ(rig::setting("br_0", "br_if", table), "none");
    EXPECT_EQ(BR_Del_Slave_Interface("lan", "eth1", "vm"), 0);
    EXPECT_EQ(rig::setting("eth1", "br_name", table), rig::missing);
    ASSERT_EQ(BR_Add_Interface("lan", "eth0", "vm"), 0);
    rig::set("Network", "Bonding Number", "1");
    EXPECT_EQ(BR_Del("lan", "vm"), 0);
    EXPECT_EQ(rig::content(table), "[Global]\nbr_bitmap = 0x0\n\n[Mapping]\n");

    ASSERT_EQ(BR_Add("lan", "vm"), 0);
    ASSERT_EQ(BR_Add("guest", "vm"), 0);
    rig::set("br_0", "br_if", "Mapping", table);
    EXPECT_EQ(BR_Del("lan", "vm"), 0);
    EXPECT_EQ(rig::setting("Mapping", "guest", table), "1") << "a damaged main interface names no entry";
}

TEST(BridgeTable, DeletingABridgeFreesEverySlaveOfIt) {
    unit_with_interfaces();
    rig::set("wlan0", "Configure", "TRUE");
    ASSERT_EQ(BR_Add("lan", "vm"), 0);
    ASSERT_EQ(BR_Add("guest", "vm"), 0);
    ASSERT_EQ(BR_Add_Slave_Interface("lan", "wlan0", "vm"), 0);
    ASSERT_EQ(BR_Add_Slave_Interface("lan", "eth1", "vm"), 0);
    ASSERT_EQ(BR_Add_Slave_Interface("guest", "eth0", "vm"), 0);
    // The unit counts one port fewer than when eth1 was attached, and an older entry lacks "br_slave".
    rig::set("Network", "Interface Number", "1");
    rig::set("eth0.20", "br_name", "lan", table);
    EXPECT_EQ(BR_Del("lan", "vm"), 0);
    for (const char *iface : {"wlan0", "eth1", "eth0.20"})
        EXPECT_EQ(rig::setting(iface, "br_name", table), rig::missing) << iface;
    EXPECT_EQ(rig::setting("eth0", "br_name", table), "guest");
    EXPECT_EQ(rig::setting("br_1", "br_name", table), "guest");
    ASSERT_EQ(BR_Add("lan", "vm"), 0);
    EXPECT_EQ(BR_Add_Slave_Interface("lan", "wlan0", "vm"), 0);
    EXPECT_EQ(logged(), rig::Lines{});
}

TEST(BridgeTable, WritesEachChangeOfAnEntryInOneReplacement) {
    unit_with_interfaces();
    // The bitmap of bridge numbers is the engine's own record, changed by its own call: one replacement
    // more where a number is taken or given back.
    struct Change {
        const char *call;
        std::function<int()> run;
        int replacements;
    };
    const Change changes[] = {
        {"BR_Add", [] { return BR_Add("lan", "vm"); }, 2},
        {"BR_Add_Interface", [] { return BR_Add_Interface("lan", "eth0", "vm"); }, 1},
        {"BR_Add_Slave_Interface", [] { return BR_Add_Slave_Interface("lan", "eth1", "vm"); }, 1},
        {"BR_Del_Interface", [] { return BR_Del_Interface("lan", "eth0", "vm"); }, 1},
        {"BR_Set_Dedicated", [] { return BR_Set_Dedicated("lan", "1", "vm"); }, 1},
        {"BR_Del", [] { return BR_Del("lan", "vm"); }, 2},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.call);
        const rig::Replacements counted{table};
        EXPECT_EQ(change.run(), 0);
        EXPECT_EQ(counted.count(), change.replacements);
    }
    EXPECT_EQ(rig::content(table), "[Global]\nbr_bitmap = 0x0\n\n[Mapping]\n");
    EXPECT_EQ(logged(), rig::Lines{});
}

TEST(BridgeTable, ChecksTheWholeOwnerAndName) {
    unit_with_interfaces();
    ASSERT_EQ(BR_Add("lan", "virtual-machines"), 0);
    EXPECT_EQ(BR_Del("lan", "virtual"), -1);
    EXPECT_EQ(BR_Set_Dedicated("lan", "1", "virtual-machines"), 0);
    EXPECT_EQ(BR_Get_Dedicated("lan"), 1);
    EXPECT_EQ(BR_Set_Dedicated("lan", "0", "virtual-machines"), 0);
    EXPECT_EQ(BR_Get_Dedicated("lan"), 0);
    EXPECT_EQ(BR_Get_Dedicated("missing"), 0);
    EXPECT_EQ(BR_Get_Dedicated(nullptr), -1);
    EXPECT_EQ(BR_Get_Dedicated(""), -1);
    rig::set("Mapping", "other", "0", table);
    EXPECT_EQ(BR_Get_Dedicated("other"), 0);
    EXPECT_EQ(logged(),
              (rig::Lines{"Error: Wrong bridge owner!", "Error: get bridge id from mapping table failed",
                          "Error: Wrong bridge name!"}));
    EXPECT_EQ(write_br_log("two\nlines"), -1);
}

TEST(BridgeTable, KeepsQuietWithoutItsLogFolder) {
    rig::set("eth0", "Configure", "TRUE");
    EXPECT_EQ(BR_Add_Interface("lan", "eth0", "vm"), -1);
    EXPECT_EQ(write_br_log("text"), 0);
    EXPECT_FALSE(rig::present(log_file));
    const rig::ReadOnly settings;
    EXPECT_EQ(BR_Add("lan", "vm"), -1);
}
