#include <ostra/netservices.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char ipt[] = "/sbin/iptables";
constexpr char vserver_file[] = "/etc/config/fw_vserver.conf";
constexpr char rule_file[] = "/etc/config/fw_rule.conf";

/// A router: WAN eth0 10.0.0.2/24, LAN eth1 192.168.1.1/25, NAT as given, the programs stood in.
void make_router(bool nat = true) {
    ASSERT_EQ(
        rig::shell("ip link add eth0 type veth peer name eth1 && ip link set eth0 up && ip link set eth1 up "
                   "&& ip addr add 10.0.0.2/24 dev eth0 && ip addr add 192.168.1.1/25 dev eth1")
            .status,
        0);
    rig::set("Network", "Interface1", "eth1");
    rig::set("Network", "Interface Number", "2");
    rig::set("NAT", "Support", "TRUE");
    rig::set("NAT", "Enable", nat ? "TRUE" : "FALSE");
    rig::set("System", "Web Access Port", "8080");
    rig::put("/tmp/ip_forward", "0\n");
    strcpy(ip_forward, "/tmp/ip_forward");
    rig::stand_ins({ipt, "/sbin/route", "/sbin/ifconfig"});
    rig::put("/etc/hosts", "127.0.0.1 localhost\n10.9.9.9 known.example\n");
}

/// The commands that ran, each without the packet filter's path.
rig::Lines filter_commands() {
    rig::Lines lines;
    for (std::string line : rig::commands())
        lines.push_back(line.starts_with(std::string{ipt} + " ") ? line.substr(sizeof ipt) : line);
    return lines;
}

FW_VSERVER forward(const char *host, unsigned port, unsigned protocol = 1) {
    FW_VSERVER record{};
    strcpy(record.host, host);
    record.protocol = protocol;
    record.external_port = port;
    record.internal_port = port;
    return record;
}

FW_RULE rule(const char *source, const char *destination, unsigned protocol = 1) {
    FW_RULE record{};
    strcpy(record.source, source);
    strcpy(record.destination, destination);
    record.protocol = protocol;
    record.action = 1;
    return record;
}

FW_SPECIAL_APPLICATION trigger(const char *name, FW_PORT_RANGE a, FW_PORT_RANGE b = {},
                               FW_PORT_RANGE c = {}) {
    FW_SPECIAL_APPLICATION record{};
    strcpy(record.name, name);
    strcpy(record.host, "0.0.0.0");
    record.range[0] = a;
    record.range[1] = b;
    record.range[2] = c;
    record.enable = 1;
    return record;
}

FW_MAPPING mapping(const char *outside, const char *inside) {
    FW_MAPPING record{};
    strcpy(record.outside, outside);
    strcpy(record.inside, inside);
    return record;
}

FW_ROUTING_TABLE route(const char *network, const char *gateway) {
    FW_ROUTING_TABLE record{};
    strcpy(record.network, network);
    strcpy(record.netmask, "255.255.255.0");
    strcpy(record.gateway, gateway);
    strcpy(record.device, "eth1");
    record.metric = 1;
    return record;
}

/// The address of a record that lives until the end of the call.
template <typename Record>
const Record *addr(const Record &record) {
    return &record;
}

template <typename Record>
int stored_count(Record *(*read)(), void (*release)(Record *)) {
    Record *list = read();
    int count = 0;
    for (const Record *record = list; record; record = record->next)
        ++count;
    release(list);
    return count;
}

} // namespace

TEST(Firewall, ARefreshWithNatRebuildsEveryKindInItsOrder) {
    make_router();
    rig::set("NAT", "Virtual DMZ", "TRUE");
    rig::set("NAT", "ICMP Request", "FALSE");
    FW_RULE both = rule("any", "10.9.9.9", 100);
    both.source_kind = 3;
    FW_VSERVER web = forward("192.168.1.5", 80);
    web.masquerade = 1;
    FW_FILTER filter{};
    strcpy(filter.destination, "10.9.9.9");
    FW_SPECIAL_APPLICATION game = trigger("Game", {2, 6000, 6001});
    FW_MAPPING one = mapping("10.0.0.3", "192.168.1.3");
    FW_VDMZ dmz{};
    strcpy(dmz.host, "192.168.1.9");
    FW_STRING_FILTER string{};
    strcpy(string.string, "| rm -rf /");
    FW_ROUTING_TABLE static_route = route("172.16.0.0", "192.168.1.254");
    ASSERT_EQ(fw_write_rule(&both), 0);
    ASSERT_EQ(fw_write_vserver(&web), 0);
    ASSERT_EQ(fw_write_filter(&filter), 0);
    ASSERT_EQ(fw_write_special_application(&game), 0);
    ASSERT_EQ(fw_write_mapping(&one), 0);
    ASSERT_EQ(fw_write_string_filter(&string), 0);
    ASSERT_EQ(fw_write_routing_table(&static_route), 0);
    rig::put("/etc/config/fw_vdmz.conf", std::string{"\2\0\0\0\x10\x01\0\0\1\0\0\0\0\0\0\0", 16} +
                                             std::string{reinterpret_cast<const char *>(&dmz), sizeof dmz});
    const FW_TRIGGER to{1, "192.168.1.7"};

    EXPECT_EQ(FW_Refresh_NAT(&to), 0);
    EXPECT_EQ(
        filter_commands(),
        (rig::Lines{
            "-F",
            "-t nat -F POSTROUTING",
            "-t nat -A POSTROUTING -o eth0 -j MASQUERADE",
            "-t nat -F PREROUTING",
            "-t nat -I PREROUTING 1 -p tcp -d 192.168.1.1 --dport 8080 -j ACCEPT",
            "-t nat -N rule0",
            "-t nat -A PREROUTING -p tcp -s any/0 -d 10.9.9.9 -j rule0",
            "-t nat -A PREROUTING -p udp -s any/0 -d 10.9.9.9 -j rule0",
            "-t nat -A rule0 -j ACCEPT",
            "-t nat -N filter",
            "-t nat -A filter -j ULOG --ulog-nlgroup 32 --ulog-prefix filter",
            "-t nat -A filter -j DROP",
            "-t nat -A PREROUTING -d 10.9.9.9 -j DROP",
            "-t nat -N vserver0",
            "-t nat -A PREROUTING -p tcp -d 10.0.0.2 --dport 80 -j vserver0",
            "-t nat -A vserver0 -p tcp -j DNAT --to 192.168.1.5:80",
            "-t nat -A POSTROUTING -o eth1 -p tcp --dport 80 -j MASQUERADE",
            "-t nat -N trigger0",
            "-t nat -A trigger0 -j ULOG --ulog-nlgroup 32 --ulog-prefix trigger",
            "-t nat -A PREROUTING -i eth1 -p udp -s 192.168.1.1/25 --dport 6000:6001 -j trigger0",
            "-t nat -N sa0",
            "-t nat -A sa0 -j DNAT --to 192.168.1.7",
            "-t nat -A PREROUTING -i eth0 -p udp --dport 6000:6001 -j sa0",
            "-t nat -A POSTROUTING -o eth1 -p tcp -j MASQUERADE",
            "-t nat -A POSTROUTING -o eth1 -p udp -j MASQUERADE",
            "/sbin/ifconfig eth0:0 10.0.0.3 broadcast 10.0.0.3 netmask 255.255.255.255",
            "-t nat -N mapping0",
            "-t nat -A PREROUTING -d 10.0.0.3 -j mapping0",
            "-t nat -A mapping0 -j DNAT --to 192.168.1.3",
            "-t nat -N vdmz",
            "-t nat -A PREROUTING -i eth0 -d 10.0.0.2 -j vdmz",
            "-t nat -A vdmz -j DNAT --to 192.168.1.9",
            "-N str_pkt",
            "-A str_pkt -j ULOG --ulog-nlgroup 32 --ulog-prefix string",
            "-A str_pkt -j DROP",
            "-A FORWARD -p tcp --sport 80 -m string --string '| rm -rf /' -j DROP",
            "-A INPUT -p tcp -d 10.0.0.2 --dport 8080 -j DROP",
            "-N icmp_pkts",
            "-A icmp_pkts -i eth0 -p ICMP --icmp-type echo-request -j DROP",
            "-A INPUT -p icmp -j icmp_pkts",
            "/sbin/route add -net 172.16.0.0 netmask 255.255.255.0 dev eth1 gw 192.168.1.254 metric 1"}));
}

TEST(Firewall, WithoutNatRulesFilterTheForwardChainAndForwardsWait) {
    make_router(false);
    FW_RULE negated = rule("10.1.0.0/16", "192.168.1.20", 2);
    negated.source_kind = 2;
    negated.destination_port = 53;
    negated.action = 0;
    negated.log = 1;
    FW_VSERVER web = forward("192.168.1.5", 80);
    ASSERT_EQ(fw_write_rule(&negated), 0);
    ASSERT_EQ(fw_write_vserver(&web), 0);
    rig::set("NAT", "ICMP Request", "TRUE");
    EXPECT_EQ(FW_Refresh_NAT(nullptr), 0);
    EXPECT_EQ(filter_commands(),
              (rig::Lines{"-F", "-t nat -F POSTROUTING", "-t nat -F PREROUTING",
                          "-t nat -I PREROUTING 1 -p tcp -d 192.168.1.1 --dport 8080 -j ACCEPT", "-N rule0",
                          "-A FORWARD -p udp -s ! 10.1.0.0/16 -d 192.168.1.20 --dport 53 -j rule0",
                          "-A rule0 -j ULOG --ulog-nlgroup 32 --ulog-prefix firewall", "-A rule0 -j DROP",
                          "-A INPUT -p tcp -d 10.0.0.2 --dport 8080 -j DROP", "-F icmp_pkts"}));

    // A replaced UDP rule stays UDP; without ports it names no protocol.
    EXPECT_EQ(fw_run_rule(&negated, 2, 4, 0, 1), 0);
    negated.destination_port = 0;
    EXPECT_EQ(fw_run_rule(&negated, 2, 4, 0, 1), 0);
    EXPECT_EQ(filter_commands(),
              (rig::Lines{"-t nat -R PREROUTING 4 -p udp -s ! 10.1.0.0/16 -d 192.168.1.20 "
                          "--dport 53 -j DROP",
                          "-t nat -R PREROUTING 4 -s ! 10.1.0.0/16 -d 192.168.1.20 -j DROP"}));
    EXPECT_EQ(fw_run_rule(&negated, 4, 1, 0, 1), -1);
    EXPECT_COMMANDS();
}

TEST(Firewall, PortForwardsAreAddedRenamedAndDeletedWhole) {
    make_router();
    const FW_VSERVER web = forward("192.168.1.5", 80);
    EXPECT_EQ(FW_Add_Vserver(&web), 0);
    rig::Lines ran = filter_commands();
    ASSERT_GE(ran.size(), 3u);
    EXPECT_EQ(ran[0], "-t nat -N vserver-1");
    EXPECT_EQ(ran[1], "-t nat -A PREROUTING -p tcp -d 10.0.0.2 --dport 80 -j vserver-1");
    EXPECT_EQ(ran[3], "-F");
    const std::string stored = rig::content(vserver_file);
    {
        const rig::Replacements replaced{vserver_file};
        EXPECT_EQ(FW_Add_Vserver(&web), -1);
        EXPECT_EQ(FW_Ren_Vserver(&web, &web), 0);
        EXPECT_EQ(replaced.count(), 0);
    }
    EXPECT_COMMANDS();
    FW_VSERVER logged = web;
    logged.log = 1;
    EXPECT_EQ(FW_Add_Vserver(&logged), 0);
    EXPECT_EQ(fw_count_vserver(), 2);

    rig::commands();
    rig::stand_in(ipt, {.status = 1});
    const FW_VSERVER other = forward("192.168.1.6", 22);
    EXPECT_EQ(FW_Add_Vserver(&other), -ENXIO);
    EXPECT_EQ(FW_Ren_Vserver(&other, &web), -ENOMEM);
    EXPECT_EQ(fw_count_vserver(), 2);
    rig::stand_in(ipt);
    EXPECT_EQ(FW_Ren_Vserver(&other, addr(forward("192.168.1.99", 1))), -ENOENT);
    EXPECT_EQ(FW_Ren_Vserver(&web, &logged), -1);

    rig::on_renameat([] {
        errno = EIO;
        return true;
    });
    rig::commands();
    EXPECT_EQ(FW_Add_Vserver(&other), -EIO);
    EXPECT_EQ(FW_Ren_Vserver(&other, &web), -EIO);
    EXPECT_EQ(FW_Del_Vserver(&web), -EIO);
    for (const std::string &line : filter_commands())
        EXPECT_EQ(line.find("-F"), std::string::npos) << "no refresh after a failed write: " << line;
    rig::on_renameat([] { return false; });

    EXPECT_EQ(FW_Ren_Vserver(&other, &web), 0);
    FW_VSERVER *list = FW_Get_Vserver();
    ASSERT_TRUE(list && list->next);
    EXPECT_STREQ(list->host, "192.168.1.6");
    EXPECT_EQ(list->next->log, 1u);
    FW_Free_Vserver(list);
    // One rule before the forwards: the second forward's entry is 2 + 1.
    const FW_RULE any = [] {
        FW_RULE r = rule("", "", 1);
        r.source_kind = r.destination_kind = 3;
        return r;
    }();
    ASSERT_EQ(fw_write_rule(&any), 0);
    rig::commands();
    EXPECT_EQ(FW_Del_Vserver(&logged), 0);
    ran = filter_commands();
    ASSERT_FALSE(ran.empty());
    EXPECT_EQ(ran[0], "-t nat -D PREROUTING 3");
    EXPECT_EQ(FW_Del_Vserver(&logged), -ENOENT);
    EXPECT_EQ(fw_count_vserver(), 1);
}

TEST(Firewall, TheForwardsToTheWanAddressAreReplacedAtTheirOwnEntries) {
    make_router();
    FW_RULE both = rule("", "", 100);
    both.source_kind = both.destination_kind = 3;
    FW_RULE unusable = rule("nowhere.invalid", "", 1);
    unusable.destination_kind = 3;
    both.next = &unusable;
    FW_FILTER filter{};
    strcpy(filter.destination, "10.9.9.9");
    FW_VSERVER first = forward("192.168.1.5", 80), second = forward("10.0.0.2", 8022, 2);
    first.next = &second;
    ASSERT_EQ(fw_write_rule(&both), 0);
    ASSERT_EQ(fw_write_filter(&filter), 0);
    ASSERT_EQ(fw_write_vserver(&first), 0);
    EXPECT_EQ(FW_Refresh_Vserver(), 0);
    // The web accept, two hooks of the usable rule and one filter come before the forwards.
    EXPECT_EQ(
        filter_commands(),
        (rig::Lines{"-t nat -R PREROUTING 6 -p udp -d 10.0.0.2 --dport 8022 -j DNAT --to 10.0.0.2:8022"}));
}

TEST(Firewall, RulesAreCheckedOnceOthersAreStored) {
    make_router();
    FW_RULE named = rule("any", "nowhere.invalid");
    named.source_kind = 3;
    EXPECT_EQ(fw_rule_valid(&named), -ENOEXEC);
    EXPECT_EQ(FW_Add_Rule(&named), 0) << "the first rule is stored unchecked";
    FW_RULE second = rule("any", "also.invalid");
    second.source_kind = 3;
    EXPECT_EQ(FW_Add_Rule(&second), -ENOEXEC);
    EXPECT_EQ(second.valid, 1u);
    second.destination_literal = 1;
    EXPECT_EQ(FW_Add_Rule(&second), 0);
    EXPECT_EQ(FW_Add_Rule(&second), -ESRCH);
    EXPECT_EQ(fw_count_valid_rule(), 1) << "the stored flags were recomputed";
    FW_RULE known = rule("known.example", "10.0.0.0/8");
    EXPECT_EQ(fw_rule_valid(&known), 0);

    FW_RULE renamed = rule("known.example", "nowhere.invalid");
    renamed.valid = 7;
    EXPECT_EQ(FW_Ren_Rule(&renamed, &named), 0);
    EXPECT_EQ(renamed.valid, 0u);
    rig::commands();
    EXPECT_EQ(FW_Ren_Rule(&renamed, &named), -EINTR);
    EXPECT_EQ(FW_Del_Rule(&named), -EINTR);
    rig::Lines ran = filter_commands();
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "-F"), 2) << "both refresh";
    rig::stand_in(ipt, {.status = 1});
    EXPECT_EQ(FW_Ren_Rule(&known, &renamed), -EACCES);
    rig::stand_in(ipt);

    rig::commands();
    EXPECT_EQ(FW_Del_Rule(&renamed), 0);
    ran = filter_commands();
    ASSERT_FALSE(ran.empty());
    EXPECT_EQ(ran[0], "-t nat -D PREROUTING 1");
    FW_RULE *list = FW_Get_Rule();
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->destination, "also.invalid");
    EXPECT_EQ(list->next, nullptr);
    FW_Free_Rule(list);
}

TEST(Firewall, MovingARuleSwapsItWithItsNeighbour) {
    make_router();
    FW_RULE a = rule("1.1.1.1", "2.2.2.2"), b = rule("3.3.3.3", "4.4.4.4"), c = rule("5.5.5.5", "6.6.6.6");
    ASSERT_EQ(fw_write_rule(&a), 0);
    {
        const rig::Replacements replaced{rule_file};
        EXPECT_EQ(FW_Move_Rule(&a, 1), 0);
        EXPECT_EQ(FW_Move_Rule(&a, 2), 0);
        EXPECT_EQ(replaced.count(), 0);
    }
    EXPECT_COMMANDS();
    a.next = &b;
    b.next = &c;
    ASSERT_EQ(fw_write_rule(&a), 0);
    const auto order = [] {
        std::string sources;
        FW_RULE *list = FW_Get_Rule();
        for (const FW_RULE *r = list; r; r = r->next)
            sources += r->source[0];
        FW_Free_Rule(list);
        return sources;
    };
    {
        const rig::Replacements replaced{rule_file};
        EXPECT_EQ(FW_Move_Rule(&a, 1), 0);
        EXPECT_EQ(FW_Move_Rule(&c, 2), 0);
        EXPECT_EQ(FW_Move_Rule(&b, 3), 0);
        EXPECT_EQ(replaced.count(), 0);
    }
    EXPECT_EQ(order(), "135");
    EXPECT_EQ(FW_Move_Rule(&c, 1), 0);
    EXPECT_EQ(order(), "153");
    EXPECT_EQ(FW_Move_Rule(&a, 2), 0);
    EXPECT_EQ(order(), "513");
    rig::on_renameat([] {
        errno = ENOSPC;
        return true;
    });
    EXPECT_EQ(FW_Move_Rule(&a, 2), -EIO);
    rig::on_renameat([] { return false; });
    EXPECT_EQ(order(), "513");
}

TEST(Firewall, FiltersAndStringFilters) {
    make_router();
    FW_FILTER unknown{};
    strcpy(unknown.destination, "nowhere.invalid");
    EXPECT_EQ(FW_Add_Filter(&unknown), -ECHILD);
    FW_FILTER known{};
    strcpy(known.destination, "known.example");
    EXPECT_EQ(FW_Add_Filter(&known), 0);
    rig::Lines ran = filter_commands();
    ASSERT_FALSE(ran.empty());
    EXPECT_EQ(ran[0], "-F") << "the first filter is applied by the refresh alone";
    EXPECT_EQ(FW_Add_Filter(&known), -EBADF);
    EXPECT_EQ(FW_Add_Filter(&unknown), 0);
    FW_FILTER *list = FW_Get_Filter();
    ASSERT_TRUE(list && list->next);
    EXPECT_EQ(list->valid, 1u);
    EXPECT_EQ(list->next->valid, 0u);
    FW_Free_Filter(list);
    EXPECT_EQ(FW_Ren_Filter(&known, &unknown), -EBADF);
    EXPECT_EQ(FW_Del_Filter(&unknown), 0);
    EXPECT_EQ(FW_Del_Filter(&unknown), -EAGAIN);

    FW_STRING_FILTER word{};
    strcpy(word.string, "&");
    rig::commands();
    EXPECT_EQ(FW_Add_String_Filter(&word), 0);
    ran = filter_commands();
    ASSERT_FALSE(ran.empty());
    EXPECT_EQ(ran[0], "-A FORWARD -p tcp --sport 80 -m string --string & -j DROP");
    EXPECT_EQ(FW_Add_String_Filter(&word), -ELIBBAD);
    FW_STRING_FILTER other = word;
    strcpy(other.string, "-x");
    rig::commands();
    EXPECT_EQ(FW_Ren_String_Filter(&other, &word), 0);
    ran = filter_commands();
    ASSERT_FALSE(ran.empty());
    EXPECT_EQ(ran[0], "-F") << "a renamed string filter is not tried";
    EXPECT_EQ(FW_Del_String_Filter(&word), -ELIBMAX);
    EXPECT_EQ(FW_Del_String_Filter(&other), 0);
}

TEST(Firewall, PortTriggersCompareByNameAndRanges) {
    const FW_PORT_RANGE unused_tcp{1, 0, 0}, unused_udp{2, 0, 0}, some{1, 10, 20};
    EXPECT_EQ(fw_comp_fw_port(&unused_tcp, &unused_udp), 0);
    EXPECT_EQ(fw_comp_fw_port(&some, &unused_tcp), 1);
    const FW_SPECIAL_APPLICATION base = trigger("A", {1, 10, 20}, {2, 30, 40}, {100, 50, 60});
    struct Case {
        FW_SPECIAL_APPLICATION other;
        int code;
    };
    FW_SPECIAL_APPLICATION off = base;
    off.enable = 0;
    const Case cases[] = {
        {base, 0},
        {off, -ERANGE},
        {trigger("B", {1, 10, 20}, {2, 30, 40}, {100, 50, 60}), -EDEADLK},
        {trigger("B", {1, 10, 20}, {2, 30, 40}, {100, 50, 61}), 1},
        {trigger("B", {1, 10, 21}, {2, 30, 40}, {100, 50, 60}), 1},
        {trigger("A", {1, 10, 21}), -ERANGE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fw_comp_special_application(&c.other, &base), c.code) << c.other.name;

    make_router();
    EXPECT_EQ(FW_Add_Special_Application(&base), 0);
    EXPECT_EQ(FW_Add_Special_Application(&base), -EROFS);
    EXPECT_EQ(FW_Add_Special_Application(&cases[2].other), -EDEADLK);
    EXPECT_EQ(FW_Add_Special_Application(&off), -ERANGE);
    EXPECT_EQ(FW_Check_Special_Application(2, 55, "192.168.1.30"), -1);
    EXPECT_EQ(FW_Check_Special_Application(1, 55, "192.168.1.30"), 0);
    EXPECT_EQ(FW_Check_Special_Application(1, 70, "192.168.1.31"), 0);
    EXPECT_EQ(FW_Check_Special_Application(1, 35, "192.168.1.31"), 0) << "range 1 is UDP";
    const std::string long_host(300, 'h');
    EXPECT_EQ(FW_Check_Special_Application(1, 15, long_host.c_str()), -EIO);
    FW_SPECIAL_APPLICATION *list = FW_Get_Special_Application(0);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->host, "192.168.1.30");
    const std::string printed = rig::printed_by([&] { FW_Debug_SA(list); });
    EXPECT_EQ(printed, "name=A<br>ipaddr=192.168.1.30<br>range[0].protocol=1<br>range[0].start=10<br>"
                       "range[0].end=20<br>range[1].protocol=2<br>range[1].start=30<br>range[1].end=40<br>"
                       "range[2].protocol=100<br>range[2].start=50<br>range[2].end=60<br>enalbe=1<br>");
    FW_Free_Special_Application(list);
    EXPECT_EQ(FW_Del_Special_Application(&base), 0) << "the host does not count";
    EXPECT_EQ(FW_Del_Special_Application(&base), -EMLINK);

    rig::commands();
    FW_SPECIAL_APPLICATION unused = trigger("Quiet", {});
    EXPECT_EQ(fw_run_special_application(&unused, 0, nullptr), 0);
    EXPECT_COMMANDS();
}

TEST(Firewall, MappingsTakeAnAddressAliasOfTheWanDevice) {
    make_router();
    for (const char *bad : {"down", "-x", "10.0.0.300", ""}) {
        FW_MAPPING wrong = mapping(bad, "192.168.1.3");
        EXPECT_EQ(fw_run_mapping(&wrong, 1, 0, 0), -1) << bad;
        EXPECT_EQ(FW_Add_Mapping(&wrong), -ECHRNG) << bad;
    }
    EXPECT_COMMANDS();
    const FW_MAPPING one = mapping("10.0.0.3", "192.168.1.3");
    EXPECT_EQ(FW_Add_Mapping(&one), 0);
    rig::Lines ran = filter_commands();
    ASSERT_GE(ran.size(), 5u);
    EXPECT_EQ(ran[0], "/sbin/ifconfig eth0:-1 10.0.0.3 broadcast 10.0.0.3 netmask 255.255.255.255");
    EXPECT_EQ(ran[4], "/sbin/ifconfig eth0:-1 0.0.0.0");
    EXPECT_EQ(FW_Add_Mapping(&one), -ELOOP);
    EXPECT_EQ(FW_Add_Mapping(addr(mapping("10.0.0.3", "192.168.1.4"))), -ENOMSG);
    EXPECT_EQ(FW_Add_Mapping(addr(mapping("10.0.0.4", "192.168.1.3"))), -EIDRM);
    const FW_MAPPING two = mapping("10.0.0.4", "192.168.1.4");
    EXPECT_EQ(FW_Add_Mapping(&two), 0);
    EXPECT_EQ(FW_Ren_Mapping(addr(mapping("10.0.0.4", "192.168.1.9")), &one), -ENOMSG);
    EXPECT_EQ(FW_Ren_Mapping(&two, addr(mapping("1.1.1.1", "2.2.2.2"))), -41);
    rig::commands();
    EXPECT_EQ(FW_Del_Mapping(&one), 0);
    ran = filter_commands();
    ASSERT_GE(ran.size(), 2u);
    EXPECT_EQ(ran[0], "/sbin/ifconfig eth0:0 0.0.0.0");
    EXPECT_EQ(ran[1], "/sbin/ifconfig eth0:1 0.0.0.0");
    EXPECT_EQ(FW_Del_Mapping(&one), -41);
}

TEST(Firewall, StaticRoutesGoToTheKernelAtOnce) {
    make_router();
    rig::stand_in("/sbin/route", {.status = 7});
    FW_ROUTING_TABLE first = route("172.16.0.0", "192.168.1.254");
    EXPECT_EQ(FW_Add_Routing_Table(&first), -1);
    EXPECT_EQ(first.user_defined, 1u);
    EXPECT_EQ(FW_Get_Routing_Table(), nullptr);
    rig::stand_in("/sbin/route");
    EXPECT_EQ(FW_Add_Routing_Table(&first), 0);
    EXPECT_EQ(FW_Add_Routing_Table(&first), -EISDIR);
    EXPECT_COMMANDS(
        "/sbin/route add -net 172.16.0.0 netmask 255.255.255.0 dev eth1 gw 192.168.1.254 metric 1",
        "/sbin/route add -net 172.16.0.0 netmask 255.255.255.0 dev eth1 gw 192.168.1.254 metric 1");

    FW_ROUTING_TABLE second = route("172.17.0.0", "192.168.1.254");
    EXPECT_EQ(FW_Ren_Routing_Table(&second, addr(route("172.99.0.0", "1.1.1.1"))), -ENOTDIR);
    FW_ROUTING_TABLE option = route("172.18.0.0", "-host");
    EXPECT_EQ(fw_run_routing_table(&option, 1), -1);
    EXPECT_COMMANDS();
    EXPECT_EQ(FW_Ren_Routing_Table(&second, &first), 0);
    EXPECT_COMMANDS(
        "/sbin/route add -net 172.17.0.0 netmask 255.255.255.0 dev eth1 gw 192.168.1.254 metric 1",
        "/sbin/route del -net 172.16.0.0 netmask 255.255.255.0 dev eth1 gw 192.168.1.254 metric 1");
    rig::stand_in("/sbin/route", {.status = 1});
    EXPECT_EQ(FW_Ren_Routing_Table(&first, &second), -ENFILE);
    EXPECT_EQ(FW_Del_Routing_Table(&second), 0);
    EXPECT_EQ(FW_Del_Routing_Table(&second), -ENOTDIR);

    rig::stand_in("/sbin/route");
    ASSERT_EQ(FW_Add_Routing_Table(&second), 0);
    rig::put("/tmp/route",
             "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
             "eth1\t000010AC\tFE01A8C0\t0003\t0\t0\t1\t00FFFFFF\t0\t0\t0\n"
             "eth1\t000011AC\tFE01A8C0\t0003\t0\t0\t1\t00FFFFFF\t0\t0\t0\n"
             "eth0\t0000000A\t00000000\t0000\t0\t0\t0\t00FFFFFF\t0\t0\t0\n");
    rig::show_file_at("/proc/net/route", "/tmp/route");
    FW_ROUTING_TABLE *routes = FW_Get_Default_Routing_Table();
    ASSERT_TRUE(routes && routes->next);
    EXPECT_STREQ(routes->network, "172.16.0.0");
    EXPECT_STREQ(routes->gateway, "192.168.1.254");
    EXPECT_STREQ(routes->netmask, "255.255.255.0");
    EXPECT_EQ(routes->user_defined, 0u);
    EXPECT_EQ(routes->next->user_defined, 1u);
    EXPECT_EQ(routes->next->next, nullptr) << "a route that is down is left out";
    FW_Free_Routing_Table(routes);
}

TEST(Firewall, NatSwitchesBeginNatOnlyWhenTheyFlip) {
    make_router(false);
    EXPECT_EQ(FW_Is_NAT_Enable(), -1);
    EXPECT_EQ(FW_Is_ICMP_Request(), 0);
    EXPECT_EQ(FW_Set_NAT(1), 0);
    EXPECT_EQ(rig::content("/tmp/ip_forward"), "1\n");
    rig::Lines ran = filter_commands();
    ASSERT_GE(ran.size(), 3u);
    EXPECT_EQ(ran[2], "-t nat -A POSTROUTING -o eth0 -j MASQUERADE");
    EXPECT_EQ(FW_Set_NAT(1), 0);
    EXPECT_EQ(FW_Set_NAT(2), 0);
    EXPECT_COMMANDS();
    EXPECT_EQ(FW_Set_NAT(0), 0);
    ran = filter_commands();
    ASSERT_FALSE(ran.empty());
    EXPECT_EQ(ran[0], "-t nat -F");
    EXPECT_EQ(rig::setting("NAT", "Enable"), "FALSE");
    EXPECT_EQ(FW_Set_ICMP_Request(0), 0);
    EXPECT_EQ(FW_Is_ICMP_Request(), -1);
    EXPECT_COMMANDS();

    rig::erase("/tmp/ip_forward");
    strcpy(ip_forward, "/tmp/missing/ip_forward");
    EXPECT_EQ(FW_Enable_NAT(1), -1);
    EXPECT_COMMANDS();
    EXPECT_EQ(FW_Start_NAT(nullptr), -1);
    EXPECT_EQ(filter_commands().front(), "-F") << "the refresh still runs";
    EXPECT_EQ(FW_Restart_NAT(), -1);
    EXPECT_EQ(FW_Begin_NAT(nullptr), -1);
    {
        const rig::ReadOnly settings;
        rig::commands();
        EXPECT_EQ(FW_Set_NAT(1), -1);
        EXPECT_EQ(FW_Set_DMZ(1), -1);
        EXPECT_EQ(FW_Set_ICMP_Request(1), -1);
        EXPECT_COMMANDS();
    }
}

TEST(Firewall, AResetEmptiesTheListsWithOneRefresh) {
    make_router();
    rig::set("NAT", "Support", "FALSE");
    FW_VSERVER a = forward("192.168.1.5", 80), b = forward("192.168.1.6", 81);
    a.next = &b;
    ASSERT_EQ(fw_write_vserver(&a), 0);
    EXPECT_EQ(FW_Reset(), 0);
    EXPECT_EQ(fw_count_vserver(), 2);
    EXPECT_COMMANDS();

    rig::set("NAT", "Support", "TRUE");
    FW_STRING_FILTER word{};
    strcpy(word.string, "x");
    ASSERT_EQ(fw_write_string_filter(&word), 0);
    FW_RULE r = rule("1.1.1.1", "2.2.2.2");
    ASSERT_EQ(fw_write_rule(&r), 0);
    FW_VDMZ dmz{};
    strcpy(dmz.host, "192.168.1.9");
    dmz.log = 1;
    ASSERT_EQ(FW_Modify_Vdmz(&dmz), 0);
    EXPECT_EQ(FW_Modify_Vdmz(&dmz), 0);
    rig::set("NAT", "Virtual DMZ", "TRUE");
    FW_ROUTING_TABLE r1 = route("172.16.0.0", "192.168.1.254");
    ASSERT_EQ(fw_write_routing_table(&r1), 0);
    rig::commands();
    EXPECT_EQ(FW_Reset(), 0);
    const rig::Lines ran = filter_commands();
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "-t nat -F PREROUTING"), 1);
    EXPECT_EQ(stored_count(FW_Get_Vserver, FW_Free_Vserver), 0);
    EXPECT_EQ(stored_count(FW_Get_Rule, FW_Free_Rule), 0);
    EXPECT_EQ(stored_count(FW_Get_Routing_Table, FW_Free_Routing_Table), 0);
    EXPECT_EQ(stored_count(FW_Get_String_Filter, FW_Free_String_Filter), 1);
    FW_VDMZ *stored = FW_Get_Vdmz();
    ASSERT_NE(stored, nullptr);
    EXPECT_STREQ(stored->host, "0.0.0.0");
    EXPECT_EQ(stored->log, 0u);
    FW_Free_Vdmz(stored);
    EXPECT_EQ(FW_Is_DMZ_Enable(), -1);
}

TEST(Firewall, AddressHelpers) {
    struct Case {
        const char *text;
        int kind;
    };
    for (const Case &c : {Case{"10.0.0.0/8", 3}, Case{"1.2.3.4", 3}, Case{"1.2", 1}, Case{"abc", 2},
                          Case{"host.example", 2}, Case{"", 3}})
        EXPECT_EQ(FW_Check_Addr(c.text), c.kind) << c.text;
    rig::put("/etc/hosts", "127.0.0.1 localhost\n10.9.9.9 known.example\n");
    char out[16];
    EXPECT_EQ(FW_Resolve_Addr("known.example", out, sizeof out), 0);
    EXPECT_STREQ(out, "10.9.9.9");
    EXPECT_EQ(FW_Resolve_Addr("known.example", out, 8), -1)
        << "exactly its length leaves no room for the NUL";
    EXPECT_EQ(FW_Resolve_Addr("nowhere.invalid", out, sizeof out), -1);
    char buffer[32];
    EXPECT_STREQ(parser_ipaddr(buffer, "192.168.1.20", 3), "20");
    EXPECT_STREQ(parser_ipaddr(buffer, "192.168.1.20", 0), "192");
    EXPECT_EQ(parser_ipaddr(buffer, "192.168.1.20", 4), nullptr);
    EXPECT_EQ(parser_ipaddr(buffer, "192", 2), nullptr);

    make_router();
    char group[19];
    EXPECT_EQ(get_netgroup(group), 14);
    EXPECT_STREQ(group, "192.168.1.1/25");
    ASSERT_EQ(rig::shell("ip addr flush dev eth1 && ip addr add 172.16.5.1/16 dev eth1").status, 0);
    EXPECT_EQ(get_netgroup(group), 13);
    EXPECT_STREQ(group, "172.16.5.1/16");
}

TEST(Firewall, TheDmzFailsOnlyWhenItsOwnCommandsFail) {
    make_router();
    FW_VDMZ dmz{};
    strcpy(dmz.host, "192.168.1.9");
    EXPECT_EQ(fw_run_vdmz(&dmz), 0) << "the DMZ is off";
    EXPECT_COMMANDS();
    rig::set("NAT", "Virtual DMZ", "TRUE");
    rig::stand_in(ipt, {.script = "case \"$*\" in *' -N '*) exit 1;; esac"});
    EXPECT_EQ(fw_run_vdmz(&dmz), 0) << "a chain that exists is emptied";
    EXPECT_EQ(filter_commands(), (rig::Lines{"-t nat -N vdmz", "-t nat -F vdmz",
                                             "-t nat -A PREROUTING -i eth0 -d 10.0.0.2 -j vdmz",
                                             "-t nat -A vdmz -j DNAT --to 192.168.1.9"}));
    rig::stand_in(ipt, {.script = "case \"$*\" in *DNAT*) exit 1;; esac"});
    EXPECT_EQ(fw_run_vdmz(&dmz), -1);
    dmz.log = 1;
    rig::stand_in(ipt, {.script = "case \"$*\" in *ULOG*) exit 1;; esac"});
    EXPECT_EQ(fw_run_vdmz(&dmz), -1);
}
