#include <ostra/network.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstring>
#include <functional>

// What the network setters that take a caller's record have in common: a text that fills its field without
// a NUL refuses the record whole, and a record is written in one replacement of its file.

namespace {

constexpr char main_file[] = "/etc/config/Ostra.conf";
constexpr char netlinks[] = "/etc/config/NetLinks.conf";
constexpr char chap[] = "/etc/config/ppp/chap-secrets";

template <size_t size>
void fill(char (&field)[size]) {
    std::memset(field, '7', size);
}

NIC_INFO static_record(const char *dev) {
    NIC_INFO info{};
    std::strcpy(info.dev, dev);
    std::strcpy(info.ip, "192.168.1.10");
    std::strcpy(info.netmask, "255.255.255.0");
    std::strcpy(info.gateway, "192.168.1.1");
    info.usage = NIC_USAGE_STATIC;
    return info;
}

NETWORK_INTERFACE_CONFIG port_record() {
    NETWORK_INTERFACE_CONFIG cfg{};
    std::strcpy(cfg.name, "eth0");
    std::strcpy(cfg.mac, "00:11:22:AA:BB:CC");
    std::strcpy(cfg.ip, "10.0.0.5");
    std::strcpy(cfg.netmask, "255.0.0.0");
    std::strcpy(cfg.gateway, "10.0.0.1");
    std::strcpy(cfg.broadcast, "0.0.0.0");
    return cfg;
}

NIC_PPPOE_INFO pppoe_record() {
    NIC_PPPOE_INFO info{};
    std::strcpy(info.username, "ann");
    std::strcpy(info.password, "pw");
    info.idle_timeout = 300;
    return info;
}

NIC_PPTP_INFO pptp_record() {
    NIC_PPTP_INFO info{"192.168.5.1", "ann", "pw", 0, 300, 0};
    return info;
}

struct Refusal {
    const char *setter;
    std::function<int()> call;
    int failure;
};

} // namespace

TEST(RecordWriters, ATextWithoutItsEndRefusesTheRecordWhole) {
    rig::set("eth0", "Usage", "PPPOE");
    rig::set("Network Group", "Group 0", "eth0");
    rig::put(netlinks, "[link1]\nUsage = DHCP\n");
    const Refusal refusals[] = {
        {"NIC_Set_PPPOE",
         [] {
             auto info = pppoe_record();
             fill(info.username);
             return NIC_Set_PPPOE(&info);
         },
         -1},
        {"NIC_Set_PPTP",
         [] {
             auto info = pptp_record();
             fill(info.server_ip);
             return NIC_Set_PPTP(&info);
         },
         -1},
        {"Set_Network_Interface_Config",
         [] {
             auto cfg = port_record();
             fill(cfg.mac);
             return Set_Network_Interface_Config(&cfg, 0);
         },
         -EIO},
        {"NIC_Set_Group_Conf",
         [] {
             NIC_GROUP_CONF conf{};
             fill(conf.ip);
             std::strcpy(conf.netmask, "255.255.255.0");
             return NIC_Set_Group_Conf(0, &conf, NIC_GROUP_SET_IP | NIC_GROUP_SET_NETMASK);
         },
         0},
        {"NIC_Set_Info_To_NetLinks",
         [] {
             auto info = static_record("eth0");
             fill(info.ip);
             return NIC_Set_Info_To_NetLinks(&info, 1);
         },
         -1},
        {"NIC_Set_Info_To_Ostra, address",
         [] {
             auto info = static_record("eth0");
             fill(info.gateway);
             return NIC_Set_Info_To_Ostra(&info);
         },
         -1},
        {"NIC_Set_Info_To_Ostra, device",
         [] {
             auto info = static_record("eth0");
             fill(info.dev);
             return NIC_Set_Info_To_Ostra(&info);
         },
         -1},
    };
    const std::string settings = rig::content(main_file), links = rig::content(netlinks);
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.setter);
        EXPECT_EQ(refusal.call(), refusal.failure);
        EXPECT_EQ(rig::content(main_file), settings);
        EXPECT_EQ(rig::content(netlinks), links);
    }
    EXPECT_FALSE(rig::present(chap));

    // The same records with their ends are taken.
    auto pppoe = pppoe_record();
    EXPECT_EQ(NIC_Set_PPPOE(&pppoe), 0);
    EXPECT_EQ(rig::setting("PPPOE", "Username"), "ann");
    auto port = port_record();
    EXPECT_EQ(Set_Network_Interface_Config(&port, 0), 0);
    EXPECT_EQ(rig::setting("eth0", "MAC Address"), "00:11:22:AA:BB:CC");
    EXPECT_EQ(rig::setting("eth0", "Broadcast"), "10.255.255.255");
}

struct Writer {
    const char *setter;
    std::function<int()> call;
    int result;
    const char *file = main_file;
};

TEST(RecordWriters, WriteEachRecordInOneReplacement) {
    rig::put(netlinks, "[link1]\nUsage = DHCP\n");
    rig::set("eth0", "Usage", "STATIC");
    rig::set("eth0", "IP Address", "10.1.1.1");
    rig::set("eth0", "Enable Autoconf", "FALSE");
    rig::set("Network", "Interface Number", "2");
    rig::set("Network", "Bonding Interface Number", "2");
    rig::put("/var/MacAddress", "[MAC]\neth0 = 00:11:22:33:44:55\neth1 = 00:11:22:33:44:66\n");
    const Writer writers[] = {
        {"NIC_Set_PPPOE",
         [] {
             auto info = pppoe_record();
             return NIC_Set_PPPOE(&info);
         },
         0},
        {"NIC_Set_PPTP",
         [] {
             auto info = pptp_record();
             return NIC_Set_PPTP(&info);
         },
         0},
        {"Set_Network_Interface_Config",
         [] {
             auto cfg = port_record();
             return Set_Network_Interface_Config(&cfg, 0);
         },
         0},
        {"NIC_Set_Info_To_Ostra",
         [] {
             auto info = static_record("eth1");
             return NIC_Set_Info_To_Ostra(&info);
         },
         1},
        {"NIC_Set_Bonding_to_Ostra",
         [] {
             auto info = static_record("bond0");
             return NIC_Set_Bonding_to_Ostra(&info);
         },
         0},
        {"NIC_Set_Info_To_NetLinks",
         [] {
             auto info = static_record("eth0");
             return NIC_Set_Info_To_NetLinks(&info, 1);
         },
         1, netlinks},
        {"NIC_Set_Ipv6_Info_To_Ostra",
         [] {
             NIC_IPV6_INFO info{};
             std::strcpy(info.dev, "eth1");
             std::strcpy(info.gateway, "::");
             info.autoconf = 1;
             return NIC_Set_Ipv6_Info_To_Ostra(&info);
         },
         0},
        {"switch_dev_conf", [] { return switch_dev_conf("eth0", "bond0"); }, 0},
        {"NIC_Bonding_Cfg_Copy", [] { return NIC_Bonding_Cfg_Copy(nullptr); }, 0},
        {"NIC_Check_All_Mac", [] { return NIC_Check_All_Mac(); }, 0},
    };
    for (const Writer &writer : writers) {
        SCOPED_TRACE(writer.setter);
        const rig::Replacements counted{writer.file};
        EXPECT_EQ(writer.call(), writer.result);
        EXPECT_EQ(counted.count(), 1);
    }
    EXPECT_EQ(rig::setting("eth1", "Configure"), "TRUE");
    EXPECT_EQ(rig::setting("link1", "Broadcast", netlinks), "192.168.1.255");
    EXPECT_EQ(rig::setting("PPTP", "Local IP"), "192.168.5.141");
    EXPECT_EQ(rig::setting("bond0", "IP Address"), "10.0.0.5");
    EXPECT_EQ(rig::setting("bond0", "Enable Autoconf"), "FALSE");
    EXPECT_EQ(rig::setting("eth1", "Usage"), "STATIC");
    EXPECT_EQ(rig::setting("eth1", "Mac Addresss"), "00:11:22:33:44:66");
}
