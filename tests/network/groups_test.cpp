#include <ostra/network.h>

#include "tests/network/group_fixture.h"
#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char binding_file[] = "/etc/config/service_binding.conf";

void interfaces(int count) { rig::set("Network", "Interface Number", std::to_string(count)); }

/// The detached client may start before or after the programs that follow it.
rig::Lines sorted(rig::Lines lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

TEST(NetworkGroups, AreRebuiltBondsFirst) {
    interfaces(4);
    rig::stand_in("/sbin/zs_utilv2");
    NetworkRequest two_bonds{{{0, "0,1"}, {1, "2,3"}}};
    EXPECT_EQ(NIC_Set_Network_Conf(two_bonds.conf, 0x3), 1);
    EXPECT_EQ(groups(), (rig::Lines{"bond0", "bond1"}));
    EXPECT_EQ(rig::setting("bond1", "Bonding Member"), "2,3");
    EXPECT_EQ(rig::setting("Network", "BONDING Support"), "TRUE");
    EXPECT_EQ(NIC_Set_Network_Conf(two_bonds.conf, 0x3), 1) << "the group list was removed and written anew";

    NetworkRequest one_bond{{{0, "1,2"}}};
    EXPECT_EQ(NIC_Set_Network_Conf(one_bond.conf, 0x3F), 1);
    EXPECT_EQ(groups(), (rig::Lines{"bond0", "eth0", "eth3"}));
    EXPECT_EQ(rig::setting("Network", "BONDING NICs"), "1");
    EXPECT_EQ(rig::setting("Network Group", "Bond Count"), "1");
    EXPECT_EQ(rig::setting("Network Group", "LAN Count"), "4");
    for (const char *dev : {"bond0", "eth0", "eth1", "eth2", "eth3"})
        EXPECT_EQ(rig::setting(dev, "Configure"), "TRUE") << dev;
    EXPECT_EQ(rig::setting("bond1", "Configure"), "FALSE");
    EXPECT_EQ(rig::setting("Network", "DNS type"), rig::missing);

    NIC_GROUP_CONF conf;
    ASSERT_EQ(NIC_Get_Group_Conf(0, &conf), 0);
    EXPECT_STREQ(conf.members, "1,2");
    EXPECT_EQ(conf.mode, 4);
    EXPECT_EQ(NIC_Get_Group_Conf(3, &conf), -1);
    EXPECT_EQ(NIC_Get_Group_Index_By_Dev_Name("eth3"), 2);
    EXPECT_EQ(NIC_Get_Group_Index_By_Dev_Name("eth1"), -1);

    EXPECT_EQ(NIC_Get_Network_Conf(nullptr), 1);
    NetworkRequest stored;
    ASSERT_EQ(NIC_Get_Network_Conf(stored.conf), 0);
    EXPECT_EQ(stored.conf->bond_count, 1);
    EXPECT_STREQ(stored.conf->bonds[0].members, "1,2");
    EXPECT_EQ(stored.conf->bonds[0].bond_index, 1);
}

TEST(NetworkGroups, HandAddressesToTheDevicesThatCarryThem) {
    interfaces(4);
    rig::stand_in("/sbin/zs_utilv2");
    NetworkRequest bonded{{{0, "2,3"}}};
    NIC_Set_Network_Conf(bonded.conf, 0x3);
    static_address("bond0", "10.0.0.5");
    rig::set("bond0", "Enable Autoconf", "FALSE");
    rig::set("bond0", "IPV6 Address", "fd00::5/64");
    static_address("eth3", "10.0.0.6");
    rig::set("eth3", "Use RADVD", "TRUE");

    NetworkRequest dissolved;
    NIC_Set_Network_Conf(dissolved.conf, 0x3);
    EXPECT_EQ(groups(), (rig::Lines{"eth0", "eth1", "eth2", "eth3"}));
    EXPECT_EQ(rig::setting("eth2", "IP Address"), "10.0.0.5");
    EXPECT_EQ(rig::setting("eth2", "Usage"), "STATIC");
    EXPECT_EQ(rig::setting("eth2", "IPV6 Address"), "fd00::5/64");
    EXPECT_EQ(rig::setting("eth2", "Configure"), "TRUE");
    EXPECT_EQ(rig::setting("eth3", "Usage"), "DHCP");
    EXPECT_EQ(rig::setting("eth3", "Enable Autoconf"), "TRUE");
    EXPECT_EQ(rig::setting("eth3", "Use RADVD"), "FALSE");

    static_address("eth1", "10.0.0.1");
    NetworkRequest joined{{{2, "1,0"}}};
    NIC_Set_Network_Conf(joined.conf, 0x3);
    EXPECT_EQ(rig::setting("bond2", "IP Address"), "10.0.0.1");
    EXPECT_EQ(rig::setting("eth0", "Usage"), rig::missing)
        << "a new member that is not the head keeps its own";
}

TEST(NetworkGroups, TellMembersByTheirWholeNumbers) {
    interfaces(12);
    rig::stand_in("/sbin/zs_utilv2");
    NetworkRequest bonded{{{0, "10,11"}}};
    NIC_Set_Network_Conf(bonded.conf, 0x3);
    static_address("eth1", "10.0.0.1");
    NetworkRequest same{{{0, "10,11"}}};
    NIC_Set_Network_Conf(same.conf, 0x3);
    EXPECT_EQ(rig::setting("eth1", "Usage"), "STATIC");
    char dev[17];
    EXPECT_EQ(NIC_Get_Interface_By_Lan_Number(1, dev, sizeof dev), 2);
    EXPECT_STREQ(dev, "eth1");
    EXPECT_EQ(NIC_Get_Interface_By_Lan_Number(11, dev, sizeof dev), 0);
    EXPECT_STREQ(dev, "bond0");
}

TEST(NetworkGroups, TakeCountsThatNoUnitHasForDamage) {
    interfaces(2);
    rig::stand_in("/sbin/zs_utilv2");
    rig::set("Network", "Bonding Number", "999999999");
    NetworkRequest plain;
    EXPECT_EQ(NIC_Set_Network_Conf(plain.conf, 0x3), 1);
    EXPECT_EQ(rig::setting("bond0", "Configure"), "FALSE");
    EXPECT_EQ(rig::setting("bond1", "Configure"), rig::missing) << "one bond section for two interfaces";

    rig::set("Network Group", "Group Count", "999999999");
    char dev[17];
    EXPECT_EQ(NIC_Get_Interface_By_Lan_Number(5, dev, sizeof dev), 0);
    EXPECT_STREQ(dev, "eth0");

    interfaces(999999999);
    const std::string before = rig::content(rig::main_config);
    EXPECT_EQ(NIC_Set_Network_Conf(plain.conf, 0x3), 0);
    EXPECT_EQ(rig::content(rig::main_config), before);
    EXPECT_EQ(NIC_Set_Network_Conf(plain.conf, 0x4), 1) << "the name servers do not need the count";
}

TEST(NetworkGroups, MoveTheDefaultGateway) {
    interfaces(2);
    NetworkRequest to_wlan{{}, "wlan0"};
    rig::set("wlan0", "is_default_gw", "1");
    EXPECT_EQ(NIC_Set_Network_Conf(to_wlan.conf, 0x2), 1);
    EXPECT_EQ(rig::setting("wlan0", "is_default_gw"), "1");
    EXPECT_EQ(rig::setting("Network", "fixed_default_gw_1"), "wlan0");
    EXPECT_EQ(rig::setting("Network", "fixed_default_gw_2"), "none");
    EXPECT_EQ(rig::setting("Network", "Auto GW Mode"), "fixed");
    NetworkRequest to_eth{{}, "eth1"};
    EXPECT_EQ(NIC_Set_Network_Conf(to_eth.conf, 0x2), 1);
    EXPECT_EQ(rig::setting("wlan0", "is_default_gw"), "0");
    rig::set("wlan0", "is_default_gw", "1");
    rig::stand_in("/KVM/opt/sbin/setKVMbridge.sh");
    EXPECT_EQ(NIC_Set_Network_Conf(to_eth.conf, 0x2), 0);
    EXPECT_EQ(rig::setting("wlan0", "is_default_gw"), "1");
    EXPECT_COMMANDS();

    char dev[17];
    EXPECT_EQ(NIC_Get_Default_Gateway(dev, sizeof dev), 0);
    EXPECT_STREQ(dev, "eth1");
    NIC_GATEWAY_CONF policy;
    ASSERT_EQ(NIC_Get_Gateway_Conf(&policy), 0);
    EXPECT_EQ(policy.mode, NIC_GATEWAY_FIXED);
    EXPECT_STREQ(policy.dev, "eth1");
    EXPECT_STREQ(policy.fixed_gw_1, "eth1");
    NIC_GATEWAY_CONF automatic{.mode = NIC_GATEWAY_AUTO};
    std::strcpy(automatic.fixed_gw_1, "eth0");
    std::strcpy(automatic.fixed_gw_2, "eth1");
    {
        const rig::Replacements counted{rig::main_config};
        EXPECT_EQ(NIC_Set_Gateway_Conf(&automatic), 0);
        EXPECT_EQ(counted.count(), 1);
    }
    ASSERT_EQ(NIC_Get_Gateway_Conf(&policy), 0);
    EXPECT_EQ(policy.mode, NIC_GATEWAY_AUTO);
    EXPECT_STREQ(policy.fixed_gw_2, "eth1");
    NetworkRequest to_bond{{}, "bond0"};
    NIC_Set_Network_Conf(to_bond.conf, 0x2);
    EXPECT_COMMANDS("/KVM/opt/sbin/setKVMbridge.sh unbind_inf bond0");
}

TEST(NetworkGroups, ChangeTheNameServersAlone) {
    interfaces(2);
    NetworkRequest manual;
    manual.conf->dns_auto = 0;
    std::strcpy(manual.conf->dns1, "10.0.0.53");
    std::strcpy(manual.conf->dns3, "10.0.0.54");
    const std::string before = rig::content(rig::main_config);
    EXPECT_EQ(NIC_Set_Network_Conf(manual.conf, 0x1), 0);
    EXPECT_EQ(rig::content(rig::main_config), before);
    {
        const rig::Replacements counted{rig::main_config};
        EXPECT_EQ(NIC_Set_Network_Conf(manual.conf, 0x4 | 0x8 | 0x20), 1);
        EXPECT_EQ(counted.count(), 1);
    }
    EXPECT_EQ(rig::setting("Network", "Domain Name Server 1"), "10.0.0.53");
    EXPECT_EQ(rig::setting("Network", "Domain Name Server 2"), rig::missing);
    EXPECT_EQ(rig::setting("Network", "Domain Name Server 3"), "10.0.0.54");
    EXPECT_EQ(NIC_Set_Network_Conf(manual.conf, 0x4 | 0x8 | 0x20), 0);
    NetworkRequest stored;
    NIC_Get_Network_Conf(stored.conf);
    EXPECT_EQ(stored.conf->dns_auto, 0);
    EXPECT_STREQ(stored.conf->dns2, "0.0.0.0");
}

TEST(NetworkGroups, CountWhatAGroupChanges) {
    rig::set("Network Group", "Group 0", "eth1");
    NIC_GROUP_CONF conf{};
    std::strcpy(conf.ip, "192.168.1.10");
    std::strcpy(conf.netmask, "255.255.255.0");
    conf.speed = 9;
    EXPECT_EQ(NIC_Set_Group_Conf(0, &conf, 0x4), 1);
    EXPECT_EQ(rig::setting("eth1", "Broadcast"), "192.168.1.255");
    EXPECT_EQ(rig::setting("eth1", "IP Address"), rig::missing);
    EXPECT_EQ(NIC_Set_Group_Conf(0, &conf, 0x4), 0);
    EXPECT_EQ(NIC_Set_Group_Conf(0, &conf, 0x80), 1);
    EXPECT_EQ(rig::setting("eth1", "Speed"), "auto");
    conf.use_dhcp = 0;
    EXPECT_EQ(NIC_Set_Group_Conf(0, &conf, 0x1), 1);
    EXPECT_EQ(rig::setting("eth1", "Use DHCP"), "False");
    EXPECT_EQ(NIC_Set_Group_Conf(1, &conf, 0x1), 0);
    std::strcpy(conf.dev, "eth2]");
    std::strcpy(conf.ip, "10.9.9.9");
    EXPECT_EQ(NIC_Set_Group_Conf(0, &conf, 0x802), 0);
    EXPECT_EQ(rig::setting("eth1", "IP Address"), rig::missing) << "nothing is written for a refused device";
    std::strcpy(conf.dev, "bond0");
    std::strcpy(conf.members, "0,1");
    conf.mode = 4;
    {
        const rig::Replacements counted{rig::main_config};
        EXPECT_EQ(NIC_Set_Group_Conf(0, &conf, 0x800 | 0x1 | 0x2 | 0x4 | 0x8 | 0x40 | 0x100 | 0x200), 1);
        EXPECT_EQ(counted.count(), 1);
    }
    EXPECT_EQ(rig::setting("Network Group", "Group 0"), "bond0");
    EXPECT_EQ(rig::setting("bond0", "IP Address"), "10.9.9.9");
    EXPECT_EQ(rig::setting("eth0", "Configure"), "TRUE");
    EXPECT_EQ(NIC_Set_Group_Conf(0, &conf, 0x800 | 0x1 | 0x2 | 0x100 | 0x200), 0);
    rig::set("Network Group", "Group 0", "eth1");

    rig::set("eth1", "Usage", "PPPOE");
    rig::set("eth1", "Speed", "10000");
    NIC_GROUP_CONF read;
    ASSERT_EQ(NIC_Get_Group_Conf(0, &read), 0);
    EXPECT_EQ(read.use_dhcp, 1);
    EXPECT_EQ(read.speed, 3);
    EXPECT_EQ(read.mtu, 1500);
    EXPECT_EQ(read.max_mtu, 9000);
    EXPECT_STREQ(read.gateway, "169.254.100.100");
    EXPECT_EQ(read.mode, -1);

    EXPECT_EQ(Diff_And_Set_Profile_Integer("x", "n", 0), 0);
    EXPECT_EQ(rig::setting("x", "n"), "0");
    const rig::ReadOnly settings;
    EXPECT_EQ(Diff_And_Set_Profile_String("x", "s", "new"), 0);
    EXPECT_EQ(NIC_Set_Default_Gateway("eth0"), -1);
}

TEST(NetworkGroups, ApplyAVlanAtOnceWithOlderScripts) {
    rig::stand_ins({"/etc/init.d/vlan.sh", "/sbin/dhcpcd", "/sbin/getbindaddr", "/sbin/ifconfig"});
    rig::set("Network Group", "Group 0", "eth1");
    rig::set("System", "Server Name", "nas");
    for (const char *dev : {"eth1.20", "eth10"})
        ASSERT_EQ(rig::shell(std::string{"bash -c '(exec -a dhcpcd tail -F /dev/null "} + dev +
                             " >/dev/null 2>&1 &)'")
                      .status,
                  0);
    ASSERT_TRUE(rig::eventually([] { return rig::shell("pgrep -c '^tail$'").output == "2\n"; }));
    for (const char *lease : {"dhcpcd-eth1.info", "dhcpcd-eth1.20.info", "dhcpcd-eth10.info"})
        rig::put(std::string{"/etc/dhcpc/"} + lease, "");
    NIC_GROUP_CONF conf{.vlan_enable = 1, .vlan_id = 20};
    EXPECT_EQ(NIC_Set_Group_Conf(0, &conf, 0x30), 0);
    EXPECT_EQ(rig::setting("eth1", "vlan_enable"), "TRUE");
    EXPECT_EQ(rig::setting("eth1", "vlan_id"), "20");
    EXPECT_EQ(sorted(rig::await_commands(4)),
              sorted({"/etc/init.d/vlan.sh set_vid eth1", "/sbin/ifconfig eth1 0.0.0.0",
                      "/sbin/dhcpcd -h nas -t 30 -G eth1.20", "/sbin/getbindaddr -refresh"}));
    EXPECT_EQ(rig::names_in("/etc/dhcpc"), rig::Lines{"dhcpcd-eth10.info"});
    EXPECT_EQ(rig::shell("pgrep -c -f '^dhcpcd -F /dev/null eth10$'").output, "1\n");
    EXPECT_EQ(rig::shell("pgrep -c -f '^dhcpcd -F /dev/null eth1.20$'").output, "0\n");

    conf.vlan_enable = 0;
    rig::set("Network", "Default GW Device", "eth1");
    EXPECT_EQ(NIC_Set_Group_Conf(0, &conf, 0x10), 0);
    EXPECT_EQ(sorted(rig::await_commands(3)),
              sorted({"/etc/init.d/vlan.sh revert_vid eth1", "/sbin/dhcpcd -h nas -t 30 eth1",
                      "/sbin/getbindaddr -refresh"}));
    rig::set("eth1", "vlan_enable", "False");
    NIC_Set_Group_Conf(0, &conf, 0x10);
    EXPECT_EQ(sorted(rig::await_commands(3)).front(), "/etc/init.d/vlan.sh revert_vid eth1")
        << "a stored False is not the FALSE that is wanted";

    rig::set("Network", "Script Version", "210");
    conf.vlan_enable = 1;
    NIC_Set_Group_Conf(0, &conf, 0x10);
    EXPECT_EQ(rig::setting("eth1", "vlan_enable"), "TRUE");
    EXPECT_COMMANDS();
}

TEST(ServiceBinding, GivesBondsTheServicesOfTheirMembers) {
    NetworkRequest bonds{{{0, "0,1"}, {1, "2,3"}}};
    rig::put(binding_file, "[Global]\nService Binding = no\n");
    EXPECT_EQ(NIC_Set_Service_Binding_Conf(bonds.conf), 0);
    EXPECT_EQ(rig::content(binding_file), "[Global]\nService Binding = no\n");

    rig::put(binding_file, "[Global]\nService Binding = yes\n[CIFS]\neth0 = no\neth1 = yes\neth2 = no\n"
                           "[FTP]\neth0 = no\neth1 = no\nbond0 = yes\n");
    EXPECT_EQ(NIC_Set_Service_Binding_Conf(bonds.conf), 0);
    EXPECT_EQ(rig::setting("CIFS", "bond0", binding_file), "yes");
    EXPECT_EQ(rig::setting("CIFS", "bond1", binding_file), "no");
    EXPECT_EQ(rig::setting("FTP", "bond0", binding_file), "no");
    EXPECT_EQ(rig::setting("SSH", "bond0", binding_file), "yes");
    EXPECT_EQ(rig::setting("RSYNC", "bond1", binding_file), "yes");
    EXPECT_EQ(rig::setting("CIFS", "eth1", binding_file), "yes");

    const std::string written = rig::content(binding_file);
    NetworkRequest none;
    EXPECT_EQ(NIC_Set_Service_Binding_Conf(none.conf), 0);
    EXPECT_EQ(rig::content(binding_file), written);

    rig::put(binding_file, "[CIFS]\n");
    EXPECT_LT(NIC_Set_Service_Binding_Conf(bonds.conf), 0);
    rig::erase(binding_file);
    EXPECT_LT(NIC_Set_Service_Binding_Conf(bonds.conf), 0);
    EXPECT_EQ(NIC_Get_SERVICE_BINDING_PROTOCOL_LIST()[14], std::string{"RSYNC"});
    EXPECT_STREQ(g_servbind_protocol[12], "MySQL");
}
