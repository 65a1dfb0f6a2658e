#include <ostra/network.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <algorithm>
#include <string_view>

TEST(Snapshots, DescribeTheConfiguredInterfaces) {
    // Old snapshots are swept by the prefix nic, so nicotine goes too while keep stays.
    rig::put("/tmp/nic.old", "stale");
    rig::put("/tmp/nicotine", "stale");
    rig::put("/tmp/keep", "mine");
    rig::set("eth0", "Usage", "STATIC");
    rig::set("eth0", "IP Address", "10.0.0.2");
    // The HWADDR line is filled from this key. Settings that are absent give an empty value, not a
    // missing line.
    rig::set("eth0", "MAC2 Address", "00:11:22:33:44:55");
    EXPECT_EQ(NIC_Gen_Ifinfo(), 0);
    EXPECT_EQ(rig::content("/tmp/nic.dev"), "LAN01=eth0\n");
    EXPECT_EQ(rig::content("/tmp/nic01.tmp"),
              "DEV=eth0\nUSAGE=STATIC\nHWADDR=00:11:22:33:44:55\nIPADDR=10.0.0.2\n"
              "NETMASK=\nGATEWAY=\nBROADCAST=\n");
    EXPECT_FALSE(rig::present("/tmp/nic.old"));
    EXPECT_FALSE(rig::present("/tmp/nicotine"));
    EXPECT_TRUE(rig::present("/tmp/keep"));

    rig::set("Network", "Interface Number", "2");
    // The WAN interface takes nic01.tmp and pushes eth0 to nic02.tmp, although nic.dev lists the
    // LAN first. An interface without a Usage is written as OTHER.
    rig::set("Network", "Wan", "eth1");
    EXPECT_EQ(NIC_Gen_Ifinfo(), 0);
    EXPECT_EQ(rig::content("/tmp/nic.dev"), "LAN01=eth0\nWAN=eth1\n");
    EXPECT_EQ(rig::content("/tmp/nic01.tmp"), "DEV=eth1\nUSAGE=OTHER\nHWADDR=\nIPADDR=\nNETMASK=\nGATEWAY=\n"
                                              "BROADCAST=\n");
    EXPECT_HAS(rig::content("/tmp/nic02.tmp"), "DEV=eth0\n");

    // Bonding ends the WAN role: eth1 becomes LAN02 although Wan still names it.
    rig::set("Network", "BONDING Support", "TRUE");
    rig::set("Network", "Interface Number", "3");
    EXPECT_EQ(NIC_Gen_Ifinfo(), 0);
    EXPECT_EQ(rig::content("/tmp/nic.dev"), "LAN01=eth0\nLAN02=eth1\nLAN03=eth2\n");
    EXPECT_HAS(rig::content("/tmp/nic03.tmp"), "DEV=eth2\n");

    // Four interfaces are not described at all. nic.dev is left empty and the numbered files from
    // the round before are gone, which leaves nic.dev and keep.
    rig::set("Network", "Interface Number", "4");
    EXPECT_EQ(NIC_Gen_Ifinfo(), 0);
    EXPECT_EQ(rig::content("/tmp/nic.dev"), "");
    EXPECT_EQ(rig::names_in("/tmp").size(), 2u);
}

TEST(Snapshots, ReplaceALinkThatAppearsAtTheirNames) {
    rig::set("eth0", "Usage", "STATIC");
    rig::put("/tmp/kept", "precious");
    // Another user puts links at the names after the old snapshots are cleared, as the library is busy.
    bool planted = false;
    rig::on_openat([&planted](const char *path) -> std::optional<int> {
        // Opening /tmp itself belongs to the sweep of old snapshots, and links planted then would
        // be swept away too. The first open of any other path comes after it.
        if (!planted && std::string_view{path} != "/tmp") {
            // Set before the links are made, so the hook plants them once even if making them
            // opens a file.
            planted = true;
            rig::put_link("/tmp/nic.dev", "/tmp/kept");
            rig::put_link("/tmp/nic01.tmp", "/tmp/kept");
        }
        return std::nullopt;
    });
    EXPECT_EQ(NIC_Gen_Ifinfo(), 0);
    // The hook refers to planted, a local variable, so it is removed before the test ends.
    rig::on_openat({});
    EXPECT_TRUE(planted);
    // Writing through the planted links would have overwritten this file. The snapshots must
    // replace the links themselves.
    EXPECT_EQ(rig::content("/tmp/kept"), "precious");
    EXPECT_EQ(rig::content("/tmp/nic.dev"), "LAN01=eth0\n");
    EXPECT_HAS(rig::content("/tmp/nic01.tmp"), "DEV=eth0\nUSAGE=STATIC\n");
}

namespace {

// Programs that a restart or reset may run. The tests stand in for the whole list, so a command
// that is not expected gets recorded instead of run.
const rig::Lines reset_programs = {
    "/sbin/ifconfig",
    "/etc/init.d/wireless.sh",
    "/sbin/rmcfg",
    "/etc/init.d/vlan.sh",
    "/etc/init.d/dhcpd.sh",
    "/usr/local/apache/bin/php",
    "/etc/init.d/stunnel.sh",
    "/etc/init.d/thttpd.sh",
    "/etc/init.d/network.sh",
    "/etc/init.d/services.sh",
    "/sbin/setcfg",
    "/usr/local/sbin/notify",
    "/mnt/ext/opt/netmgr/netmgr.sh",
    "/sbin/zpkg_cli",
    "/etc/init.d/thttpd.sh",
};

bool ran(const rig::Lines &commands, const std::string &command) {
    return std::ranges::find(commands, command) != commands.end();
}

} // namespace

TEST(NetworkRestart, SetsTheMtusOrHandsOverToTheNetworkManager) {
    rig::stand_ins(reset_programs);
    rig::skip_sleeps();
    EXPECT_EQ(NIC_Restart(), 0);
    // The MTU is set on a fixed list of two bonds and four ports; no interface count is stored
    // here.
    EXPECT_COMMANDS("/sbin/setcfg bond0 MTU 1500", "/sbin/setcfg bond1 MTU 1500",
                    "/sbin/setcfg eth0 MTU 1500", "/sbin/setcfg eth1 MTU 1500", "/sbin/setcfg eth2 MTU 1500",
                    "/sbin/setcfg eth3 MTU 1500", "/etc/init.d/thttpd.sh restart");
    EXPECT_EQ(rig::seconds_slept(), 1);

    // On this path no MTU is set; network.sh and services.sh take over, and the web server is
    // again restarted last.
    rig::set("Network", "Advanced Bonding Support", "TRUE");
    EXPECT_EQ(NIC_Restart(), 0);
    EXPECT_COMMANDS(
        "/etc/init.d/network.sh start", "/etc/init.d/services.sh restart",
        "/usr/local/sbin/notify send -A A201 -C C012 -M 0178 -l info -t 3 '[Lovarth] Reset all network "
        "settings'",
        "/etc/init.d/thttpd.sh restart");
}

TEST(NetworkReset, GivesTheSlotsTheirFactoryAddressing) {
    rig::stand_ins(reset_programs);
    // The web server restart comes last and its status is the result of the reset. It is a raw
    // wait status with the exit code in the high byte, so exit code 2 gives 512.
    rig::stand_in("/etc/init.d/thttpd.sh", {.status = 2});
    rig::set("eth1", "Usage", "STATIC");
    rig::set("eth2", "Usage", "STATIC");
    rig::set("Network", "DNS type", "manual");
    rig::set("DHCP Server", "Enable", "TRUE");
    rig::set("Network", "IPV6", "TRUE");
    rig::put("/etc/config/t2e_tbt.conf", "map");
    EXPECT_EQ(NIC_Reset(0), 2 << 8);
    for (const char *dev : {"eth0", "eth1", "bond0"}) {
        EXPECT_EQ(rig::setting(dev, "Usage"), "DHCP") << dev;
        EXPECT_EQ(rig::setting(dev, "IP Address"), "169.254.100.100") << dev;
        EXPECT_EQ(rig::setting(dev, "Subnet Mask"), "255.255.0.0") << dev;
        EXPECT_EQ(rig::setting(dev, "Broadcast"), "169.254.255.255") << dev;
        EXPECT_EQ(rig::setting(dev, "Configure"), "FALSE") << dev;
    }
    EXPECT_EQ(rig::setting("eth2", "Usage"), "STATIC");
    EXPECT_EQ(rig::setting("Network", "DNS type"), "auto");
    EXPECT_EQ(rig::setting("DHCP Server", "Enable"), "FALSE");
    EXPECT_EQ(rig::setting("Network", "IPV6"), "FALSE");
    EXPECT_EQ(rig::setting("ZWEB", "Port"), "80");
    EXPECT_FALSE(rig::present("/etc/config/t2e_tbt.conf"));
    EXPECT_TRUE(rig::present("/etc/config/wpa_supplicant.conf"));
    // The order of the commands is left open here except for the last one, whose status was
    // returned.
    const auto commands = rig::commands();
    for (const char *command :
         {"/sbin/ifconfig wlan0 0.0.0.0", "/etc/init.d/wireless.sh stop",
          "/sbin/rmcfg wlan0 -f /etc/config/Ostra.conf", "/sbin/rmcfg wireless -f /etc/config/Ostra.conf",
          "/etc/init.d/vlan.sh disable", "/etc/init.d/dhcpd.sh stop",
          "/usr/local/apache/bin/php /sbin/vhost_cmd.php --set-all-enable 0",
          "/etc/init.d/stunnel.sh restart"})
        EXPECT_TRUE(ran(commands, command)) << command;
    EXPECT_EQ(commands.back(), "/etc/init.d/thttpd.sh restart");
    // Unlike NIC_Restart, a reset on this path sets no MTU.
    EXPECT_FALSE(ran(commands, "/sbin/setcfg eth0 MTU 1500"));
}

TEST(NetworkReset, LeavesTheSlotsToTheNetworkManager) {
    rig::stand_ins(reset_programs);
    rig::skip_sleeps();
    rig::set("Network", "Advanced Bonding Support", "TRUE");
    rig::set("Network", "Interface Number", "1");
    // This must survive: on the network manager's path the library itself does not rewrite the
    // slots.
    rig::set("eth0", "Usage", "STATIC");
    EXPECT_EQ(NIC_Reset(1), 0);
    EXPECT_EQ(rig::setting("eth0", "Usage"), "STATIC");
    const auto commands = rig::commands();
    for (const char *command :
         {"/mnt/ext/opt/netmgr/netmgr.sh reset_all_settings_to_default",
          "/sbin/zpkg_cli --disable container-velk", "/etc/init.d/network.sh stop",
          "/etc/init.d/network.sh rename_network_interface",
          "/etc/init.d/network.sh reset_network_config_to_default", "/etc/init.d/services.sh restart",
          "/mnt/ext/opt/netmgr/netmgr.sh clean-restart", "/etc/init.d/vlan.sh disable"})
        EXPECT_TRUE(ran(commands, command)) << command;
}

TEST(NetworkReset, TakesADamagedBondCountForTheUsualOne) {
    rig::stand_ins(reset_programs);
    rig::set("Network", "Interface Number", "2");
    // Taken literally, this count would mean two billion bonds to reset. One bond is assumed
    // instead, so bond0 is reset and bond1 gets no settings.
    rig::set("Network", "Bonding Number", "2000000000");
    rig::set("bond0", "IPV6 Gateway", "fe80::1/64");
    EXPECT_EQ(NIC_Reset(0), 0);
    for (const char *dev : {"eth0", "eth1", "bond0"})
        EXPECT_EQ(rig::setting(dev, "IPV6 Gateway"), "::/0") << dev;
    EXPECT_EQ(rig::setting("bond1", "IPV6 Gateway"), "<missing>");
}
