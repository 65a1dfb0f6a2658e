#include <ostra/netservices.h>

#include "tests/rig/test.h"

#include <cstring>

// The packet filter of the unit's own network namespace, with the real iptables.

namespace {

constexpr char real_iptables[] = "/usr/sbin/iptables-legacy";

std::string table(const std::string &name) {
    return rig::shell(std::string{real_iptables} + " -t " + name + " -S").output;
}

} // namespace

TEST(FirewallLive, TheRefreshBuildsTablesThatTheRealProgramTakes) {
    ASSERT_EQ(
        rig::shell("ip link add eth0 type veth peer name eth1 && ip link set eth0 up && ip link set eth1 up "
                   "&& ip addr add 10.0.0.2/24 dev eth0 && ip addr add 192.168.1.1/24 dev eth1")
            .status,
        0);
    rig::set("Network", "Interface1", "eth1");
    rig::set("NAT", "Enable", "TRUE");
    rig::set("NAT", "Virtual DMZ", "TRUE");
    rig::set("NAT", "ICMP Request", "FALSE");
    rig::set("System", "Web Access Port", "8080");
    rig::put("/tmp/ip_forward", "0\n");
    strcpy(ip_forward, "/tmp/ip_forward");
    strcpy(iptables, real_iptables);

    FW_VSERVER web{};
    strcpy(web.host, "192.168.1.5");
    web.protocol = 2;
    web.external_port = 5353;
    web.internal_port = 53;
    web.masquerade = 1;
    FW_RULE any{};
    any.source_kind = any.destination_kind = 3;
    any.protocol = 100;
    any.destination_port = 22;
    any.action = 1;
    FW_MAPPING one{};
    strcpy(one.outside, "10.0.0.3");
    strcpy(one.inside, "192.168.1.3");
    FW_VDMZ dmz{};
    strcpy(dmz.host, "192.168.1.9");
    EXPECT_EQ(FW_Add_Vserver(&web), 0);
    EXPECT_EQ(FW_Add_Rule(&any), 0);
    // The nat table takes no DROP, so the trial of a dropping rule fails while NAT is on.
    FW_RULE drop = any;
    drop.destination_port = 23;
    drop.action = 0;
    EXPECT_EQ(FW_Add_Rule(&drop), -EIO);
    EXPECT_EQ(FW_Add_Mapping(&one), 0);
    EXPECT_EQ(FW_Modify_Vdmz(&dmz), 0);
    EXPECT_EQ(FW_Start_NAT(nullptr), 0);
    EXPECT_EQ(rig::content("/tmp/ip_forward"), "1\n");

    const std::string nat = table("nat");
    for (const char *line : {"-A PREROUTING -d 192.168.1.1/32 -p tcp -m tcp --dport 8080 -j ACCEPT\n"
                             "-A PREROUTING -p tcp -m tcp --dport 22 -j rule0\n"
                             "-A PREROUTING -p udp -m udp --dport 22 -j rule0\n"
                             "-A PREROUTING -d 10.0.0.2/32 -p udp -m udp --dport 5353 -j vserver0\n"
                             "-A PREROUTING -d 10.0.0.3/32 -j mapping0\n"
                             "-A PREROUTING -d 10.0.0.2/32 -i eth0 -j vdmz\n",
                             "-A POSTROUTING -o eth0 -j MASQUERADE\n-A POSTROUTING -o eth1 -p udp -m udp "
                             "--dport 53 -j MASQUERADE\n",
                             "-A vdmz -j DNAT --to-destination 192.168.1.9\n",
                             "-A vserver0 -p udp -j DNAT --to-destination 192.168.1.5:53\n",
                             "-A mapping0 -j DNAT --to-destination 192.168.1.3\n"})
        EXPECT_HAS(nat, line);
    EXPECT_HAS(nat, "-A rule0 -j ACCEPT\n");
    EXPECT_HAS(rig::shell("ip -4 addr show dev eth0").output, "10.0.0.3/32");
    EXPECT_LACKS(rig::shell("ip -4 addr show").output, "eth0:-1");

    const std::string filter = table("filter");
    EXPECT_HAS(filter,
               "-A INPUT -d 10.0.0.2/32 -p tcp -m tcp --dport 8080 -j DROP\n-A INPUT -p icmp -j icmp_pkts\n");
    EXPECT_HAS(filter, "-A icmp_pkts -i eth0 -p icmp -m icmp --icmp-type 8 -j DROP\n");

    // Without NAT the rule filters the forward path.
    EXPECT_EQ(FW_Set_NAT(0), 0);
    EXPECT_HAS(table("filter"),
               "-A FORWARD -p tcp -m tcp --dport 22 -j rule0\n-A FORWARD -p udp -m udp --dport 22 "
               "-j rule0\n");
    EXPECT_HAS(table("filter"), "-A rule0 -j ACCEPT\n");
    EXPECT_LACKS(table("nat"), "vserver0 ");
    EXPECT_LACKS(table("nat"), "-A PREROUTING -d 10.0.0.2/32 -p udp");

    FW_ROUTING_TABLE route{};
    strcpy(route.network, "172.16.0.0");
    strcpy(route.netmask, "255.255.0.0");
    strcpy(route.gateway, "192.168.1.254");
    strcpy(route.device, "eth1");
    route.metric = 3;
    EXPECT_EQ(FW_Add_Routing_Table(&route), 0);
    EXPECT_HAS(rig::shell("ip route show").output, "172.16.0.0/16 via 192.168.1.254 dev eth1 metric 3");
    EXPECT_EQ(FW_Del_Routing_Table(&route), 0);
    EXPECT_LACKS(rig::shell("ip route show").output, "172.16.0.0/16");
}
