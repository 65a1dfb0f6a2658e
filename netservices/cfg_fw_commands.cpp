#include "netservices/firewall_lists.h"
#include "netservices/fw_commands.h"
#include "support/c_api.h"
#include "support/text.h"

#include <arpa/inet.h>
#include <cstring>
#include <fmt/format.h>
#include <ostra/network/interfaces.h>

using namespace ostra;
using namespace ostra::fw;

char iptables[256] = "/sbin/iptables";
char devnull[256] = "2>/dev/null 1>/dev/null";
char ip_forward[256] = "/proc/sys/net/ipv4/ip_forward";

namespace {

constexpr char route_program[] = "/sbin/route";
constexpr char ifconfig_program[] = "/sbin/ifconfig";
constexpr int wan = 1;
constexpr int lan = 2;
constexpr int both_protocols = 100;

enum Mode { append = 1, replace = 2, insert = 3 };

Words operator+(Words words, const Words &more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

std::string device_of(int selector) {
    char dev[17] = "";
    if (NIC_Get_Dev(dev, sizeof dev, selector) != 0)
        return "";
    return std::string{field_text(dev)};
}

/// A text of a record as one argument; nothing when it lacks its NUL.
template <size_t size>
std::optional<std::string> text_of(const char (&field)[size]) {
    const auto text = record_text(field);
    return text ? std::optional<std::string>{std::string{*text}} : std::nullopt;
}

const char *protocol_word(unsigned protocol) { return protocol == 2 ? "udp" : "tcp"; }

bool is_ipv4_address(const std::string &text) {
    in_addr address;
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

/// The LAN address and the prefix length of its mask, each octet counting only for a contiguous mask value.
std::string netgroup_of(const std::string &address, const std::string &netmask) {
    int prefix = 0;
    in_addr mask{};
    if (inet_pton(AF_INET, netmask.c_str(), &mask) == 1) {
        const auto *octets = reinterpret_cast<const unsigned char *>(&mask.s_addr);
        for (int i = 0; i < 4; ++i)
            for (const unsigned char value : {128, 192, 224, 240, 248, 252, 254, 255})
                if (octets[i] == value)
                    prefix += __builtin_popcount(value);
    }
    return fmt::format("{}/{}", address, prefix);
}

std::string port_range(const FW_PORT_RANGE &range) { return fmt::format("{}:{}", range.first, range.last); }

} // namespace

namespace ostra::fw {

Network gather_network() {
    Network network;
    network.wan_device = device_of(wan);
    network.lan_device = device_of(lan);
    NIC_INFO info{};
    (void)NIC_Get_Info(&info, wan);
    network.wan_address = std::string{field_text(info.ip)};
    info = NIC_INFO{};
    (void)NIC_Get_Info(&info, lan);
    network.lan_address = std::string{field_text(info.ip)};
    network.lan_netmask = std::string{field_text(info.netmask)};
    network.lan_out_device =
        Is_WLAN_Supported() && Is_WLAN_Card_Exist() && Is_WLAN_Enabled() ? "br0" : network.lan_device;
    network.nat = FW_Is_NAT_Enable() == 0;
    return network;
}

Words table_of(bool nat) { return nat ? nat_table() : filter_table(); }

Outcome run_program(const char *program, const Words &words) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), words.begin(), words.end());
    return Command{std::move(argv)}.run();
}

Outcome packet_filter_outcome(const Words &table, const Words &words) {
    // The program's text may carry options of its own, as a shell line would read it.
    std::vector<std::string> argv;
    for (const std::string_view word : split_words(or_empty(iptables)))
        argv.emplace_back(word);
    if (argv.empty())
        return Outcome::not_started(ENOENT);
    argv.insert(argv.end(), table.begin(), table.end());
    argv.insert(argv.end(), words.begin(), words.end());
    return Command{std::move(argv)}.run();
}

bool packet_filter(const Words &table, const Words &words) {
    return packet_filter_outcome(table, words).succeeded();
}

bool fresh_chain(const Words &table, const std::string &chain) {
    if (packet_filter(table, {"-N", chain}))
        return true;
    (void)packet_filter(table, {"-F", chain});
    return false;
}

bool log_rule(const Words &table, const std::string &chain, const char *prefix) {
    return packet_filter(table, {"-A", chain, "-j", "ULOG", "--ulog-nlgroup", "32", "--ulog-prefix", prefix});
}

int run_vdmz(const Network &network, const FW_VDMZ *rec) {
    if (FW_Is_DMZ_Enable() != 0 || !rec)
        return 0;
    const auto host = text_of(rec->host);
    if (!host)
        return -1;
    (void)fresh_chain(nat_table(), "vdmz");
    bool ok = packet_filter(
        nat_table(), {"-A", "PREROUTING", "-i", network.wan_device, "-d", network.wan_address, "-j", "vdmz"});
    if (rec->log)
        ok = log_rule(nat_table(), "vdmz", "virtual DMZ") && ok;
    ok = packet_filter(nat_table(), {"-A", "vdmz", "-j", "DNAT", "--to", *host}) && ok;
    return ok ? 0 : -1;
}

int run_vserver(const Network &network, const FW_VSERVER *rec, int mode, int entry, int index) {
    if (!rec || (mode != append && mode != replace))
        return -1;
    const auto host = text_of(rec->host);
    if (!host)
        return -1;
    const std::string protocol = protocol_word(rec->protocol);
    const std::string to = fmt::format("{}:{}", *host, rec->internal_port);
    if (mode == append) {
        const std::string chain = fmt::format("vserver{}", index);
        (void)fresh_chain(nat_table(), chain);
        if (!packet_filter(nat_table(), {"-A", "PREROUTING", "-p", protocol, "-d", network.wan_address,
                                         "--dport", std::to_string(rec->external_port), "-j", chain}))
            return -1;
        if (rec->log && !log_rule(nat_table(), chain, "virual server"))
            return -1;
        if (!packet_filter(nat_table(), {"-A", chain, "-p", protocol, "-j", "DNAT", "--to", to}))
            return -1;
    } else if (!packet_filter(nat_table(), {"-R", "PREROUTING", std::to_string(entry), "-p", protocol, "-d",
                                            network.wan_address, "--dport",
                                            std::to_string(rec->external_port), "-j", "DNAT", "--to", to})) {
        return -1;
    }
    if (rec->masquerade == 1)
        (void)packet_filter(nat_table(), {"-A", "POSTROUTING", "-o", network.lan_out_device, "-p", protocol,
                                          "--dport", std::to_string(rec->internal_port), "-j", "MASQUERADE"});
    return 0;
}

int hooks_of(const FW_RULE &rule) {
    switch (rule.protocol) {
    case 1:
    case 2:
        return 1;
    case both_protocols:
        return 2;
    default:
        return 0;
    }
}

int run_rule(const FW_RULE *rec, int mode, int position, int index, bool nat) {
    if (!rec || mode < append || mode > insert)
        return -1;
    const auto source = text_of(rec->source);
    const auto destination = text_of(rec->destination);
    if (!source || !destination)
        return -1;
    const Words table = table_of(nat);
    const std::string chain = nat ? "PREROUTING" : "FORWARD";
    const Words sport = rec->source_port ? Words{"--sport", std::to_string(rec->source_port)} : Words{};
    const Words dport =
        rec->destination_port ? Words{"--dport", std::to_string(rec->destination_port)} : Words{};
    const auto address = [](unsigned kind, const std::string &text) {
        Words words{"-s"};
        if (kind == 2)
            words.emplace_back("!");
        words.push_back(kind == 3 ? "any/0" : text);
        return words;
    };
    Words to_destination = address(rec->destination_kind, *destination);
    to_destination[0] = "-d";
    const Words addresses = address(rec->source_kind, *source) + sport + to_destination + dport;
    const std::string target = rec->action == 1 ? "ACCEPT" : "DROP";

    if (mode == replace) {
        Words protocol;
        if (rec->source_port || rec->destination_port)
            protocol = {"-p", rec->protocol == 2 ? "udp" : "tcp"};
        return packet_filter(table, Words{"-R", chain, std::to_string(position)} + protocol + addresses +
                                        Words{"-j", target})
                   ? 0
                   : -1;
    }
    const std::string own = fmt::format("rule{}", index);
    (void)fresh_chain(table, own);
    const Words place = mode == insert ? Words{"-I", chain, std::to_string(position)} : Words{"-A", chain};
    for (const auto &[protocol, applies] :
         {std::pair{"tcp", rec->protocol == 1 || rec->protocol == both_protocols},
          std::pair{"udp", rec->protocol == 2 || rec->protocol == both_protocols}})
        if (applies && !packet_filter(table, place + Words{"-p", protocol} + addresses + Words{"-j", own}))
            return -1;
    if (rec->log && !log_rule(table, own, "firewall"))
        return -1;
    return packet_filter(table, {"-A", own, "-j", target}) ? 0 : -1;
}

int run_filter(const FW_FILTER *rec, int mode, int position, int index, bool nat) {
    if (!rec)
        return 0;
    if (mode < append || mode > insert)
        return -1;
    const auto destination = text_of(rec->destination);
    if (!destination)
        return -1;
    const Words table = table_of(nat);
    const std::string chain = nat ? "PREROUTING" : "FORWARD";
    if (mode != append)
        return packet_filter(table, {mode == insert ? "-I" : "-R", chain, std::to_string(position), "-d",
                                     *destination, "-j", "DROP"})
                   ? 0
                   : -1;
    if (index == 0) {
        (void)fresh_chain(table, "filter");
        const bool logs = log_rule(table, "filter", "filter");
        (void)packet_filter(table, {"-A", "filter", "-j", "DROP"});
        if (!logs)
            return -1;
    }
    if (rec->log) {
        // Not reported: a trial runs before the logging chain exists.
        (void)packet_filter(table, {"-A", chain, "-d", *destination, "-j", "filter"});
        return 0;
    }
    return packet_filter(table, {"-A", chain, "-d", *destination, "-j", "DROP"}) ? 0 : -1;
}

int run_special_application(const Network &network, const FW_SPECIAL_APPLICATION *rec, int index,
                            const FW_TRIGGER *trigger) {
    if (!rec || rec->enable == 0)
        return 0;
    std::optional<std::string> forward_to;
    if (trigger && trigger->flag == 1) {
        forward_to = text_of(trigger->host);
        if (!forward_to)
            return -1;
    }
    const std::string group = netgroup_of(network.lan_address, network.lan_netmask);
    for (int r = 0; r < 3; ++r) {
        const FW_PORT_RANGE &range = rec->range[r];
        if (range.first == 0 && range.last == 0)
            continue;
        const int n = index * 3 + r;
        const std::string outbound = fmt::format("trigger{}", n);
        const std::string inbound = fmt::format("sa{}", n);
        const std::string ports = port_range(range);
        const bool tcp = range.protocol == 1 || range.protocol == both_protocols;
        const bool udp = range.protocol == 2 || range.protocol == both_protocols;
        (void)fresh_chain(nat_table(), outbound);
        (void)log_rule(nat_table(), outbound, "trigger");
        for (const auto &[protocol, applies] : {std::pair{"tcp", tcp}, std::pair{"udp", udp}})
            if (applies)
                (void)packet_filter(nat_table(), {"-A", "PREROUTING", "-i", network.lan_out_device, "-p",
                                                  protocol, "-s", group, "--dport", ports, "-j", outbound});
        (void)fresh_chain(nat_table(), inbound);
        if (rec->log && !log_rule(nat_table(), inbound, "special application"))
            return -1;
        if (forward_to)
            (void)packet_filter(nat_table(), {"-A", inbound, "-j", "DNAT", "--to", *forward_to});
        for (const auto &[protocol, applies] : {std::pair{"tcp", tcp}, std::pair{"udp", udp}})
            if (applies && !packet_filter(nat_table(), {"-A", "PREROUTING", "-i", network.wan_device, "-p",
                                                        protocol, "--dport", ports, "-j", inbound}))
                return -1;
    }
    return 0;
}

int run_mapping(const Network &network, const FW_MAPPING *rec, int mode, int index) {
    if (!rec)
        return 0;
    const auto outside = text_of(rec->outside);
    const auto inside = text_of(rec->inside);
    if (!outside || !inside || !is_ipv4_address(*outside))
        return -1;
    const std::string alias = fmt::format("{}:{}", network.wan_device, index);
    (void)run_program(ifconfig_program,
                      {alias, *outside, "broadcast", *outside, "netmask", "255.255.255.255"});
    int result = 0;
    if (mode == append) {
        const std::string chain = fmt::format("mapping{}", index);
        (void)fresh_chain(nat_table(), chain);
        if (!packet_filter(nat_table(), {"-A", "PREROUTING", "-d", *outside, "-j", chain}) ||
            (rec->log && !log_rule(nat_table(), chain, "mapping")) ||
            !packet_filter(nat_table(), {"-A", chain, "-j", "DNAT", "--to", *inside}))
            result = -1;
    }
    // The trial's alias goes again whatever became of it.
    if (index == -1)
        (void)run_program(ifconfig_program, {alias, "0.0.0.0"});
    return result;
}

void take_down_aliases(const Network &network, int count) {
    for (int k = 0; k < count; ++k)
        (void)run_program(ifconfig_program, {fmt::format("{}:{}", network.wan_device, k), "0.0.0.0"});
}

bool rule_usable(const FW_RULE &rule) { return fw_rule_valid(&rule) == 0; }

void start_vdmz(const Network &network) {
    FW_VDMZ *list = FW_Get_Vdmz();
    for (const FW_VDMZ *record = list; record; record = record->next)
        (void)run_vdmz(network, record);
    FW_Free_Vdmz(list);
}

void start_vserver(const Network &network) {
    FW_VSERVER *list = FW_Get_Vserver();
    int index = 0;
    for (const FW_VSERVER *record = list; record; record = record->next)
        (void)run_vserver(network, record, append, 0, index++);
    FW_Free_Vserver(list);
}

void start_rule(bool nat) {
    FW_RULE *list = FW_Get_Rule();
    int index = 0;
    for (FW_RULE *record = list; record; record = record->next) {
        record->valid = rule_usable(*record) ? 1 : 0;
        if (record->valid && run_rule(record, append, 0, index, nat) == 0)
            ++index;
    }
    FW_Free_Rule(list);
}

void start_filter(bool nat) {
    FW_FILTER *list = FW_Get_Filter();
    int index = 0;
    for (const FW_FILTER *record = list; record; record = record->next)
        (void)run_filter(record, append, 0, index++, nat);
    FW_Free_Filter(list);
}

void start_routing_table() {
    FW_ROUTING_TABLE *list = FW_Get_Routing_Table();
    for (const FW_ROUTING_TABLE *record = list; record; record = record->next)
        (void)fw_run_routing_table(record, 1);
    FW_Free_Routing_Table(list);
}

void start_special_application(const Network &network, const FW_TRIGGER *trigger) {
    FW_SPECIAL_APPLICATION *list = FW_Get_Special_Application(0);
    int index = 0;
    for (const FW_SPECIAL_APPLICATION *record = list; record; record = record->next)
        (void)run_special_application(network, record, index++, trigger);
    FW_Free_Special_Application(list);
}

void start_mapping(const Network &network) {
    FW_MAPPING *list = FW_Get_Mapping();
    if (list)
        for (const char *protocol : {"tcp", "udp"})
            (void)packet_filter(nat_table(), {"-A", "POSTROUTING", "-o", network.lan_out_device, "-p",
                                              protocol, "-j", "MASQUERADE"});
    int index = 0;
    for (const FW_MAPPING *record = list; record; record = record->next)
        (void)run_mapping(network, record, append, index++);
    FW_Free_Mapping(list);
}

void start_string_filter(bool nat) {
    FW_STRING_FILTER *list = FW_Get_String_Filter();
    int index = 0;
    for (const FW_STRING_FILTER *record = list; record; record = record->next)
        (void)fw_run_string_filter(record, append, 0, index++, nat);
    FW_Free_String_Filter(list);
}

} // namespace ostra::fw

int fw_run_vdmz(const FW_VDMZ *rec) { return run_vdmz(gather_network(), rec); }

int fw_run_vserver(const FW_VSERVER *rec, int mode, int position, int index) {
    return run_vserver(gather_network(), rec, mode, position + fw_count_rule(), index);
}

int fw_run_rule(const FW_RULE *rec, int mode, int position, int index, int nat) {
    return run_rule(rec, mode, position, index, nat != 0);
}

int fw_run_filter(const FW_FILTER *rec, int mode, int position, int index, int nat) {
    return run_filter(rec, mode, position, index, nat != 0);
}

int fw_run_routing_table(const FW_ROUTING_TABLE *rec, int add) {
    if (!rec)
        return -1;
    const auto network = text_of(rec->network);
    const auto netmask = text_of(rec->netmask);
    const auto device = text_of(rec->device);
    const auto gateway = text_of(rec->gateway);
    if (!network || !netmask || !device || !gateway)
        return -1;
    for (const std::string *text : {&*network, &*netmask, &*device, &*gateway})
        if (text->starts_with('-'))
            return -1;
    return run_program(route_program, {add == 1 ? "add" : "del", "-net", *network, "netmask", *netmask, "dev",
                                       *device, "gw", *gateway, "metric", std::to_string(rec->metric)})
                   .succeeded()
               ? 0
               : -1;
}

int fw_run_special_application(const FW_SPECIAL_APPLICATION *rec, int index, const FW_TRIGGER *trigger) {
    return run_special_application(gather_network(), rec, index, trigger);
}

int fw_run_mapping(const FW_MAPPING *rec, int mode, int, int index) {
    return run_mapping(gather_network(), rec, mode, index);
}

int fw_run_string_filter(const FW_STRING_FILTER *rec, int mode, int position, int index, int) {
    if (!rec)
        return 0;
    if (mode < append || mode > insert)
        return -1;
    const auto string = text_of(rec->string);
    if (!string)
        return -1;
    const Words match{"-p", "tcp", "--sport", "80", "-m", "string", "--string", *string};
    if (mode != append)
        return packet_filter(filter_table(),
                             Words{mode == insert ? "-I" : "-R", "FORWARD", std::to_string(position)} +
                                 match + Words{"-j", "DROP"})
                   ? 0
                   : -1;
    if (index == 0) {
        (void)fresh_chain(filter_table(), "str_pkt");
        const bool logs = log_rule(filter_table(), "str_pkt", "string");
        (void)packet_filter(filter_table(), {"-A", "str_pkt", "-j", "DROP"});
        if (!logs)
            return -1;
    }
    if (rec->log) {
        // Not reported: a trial runs before the logging chain exists.
        (void)packet_filter(filter_table(), Words{"-A", "FORWARD"} + match + Words{"-j", "str_pkt"});
        return 0;
    }
    return packet_filter(filter_table(), Words{"-A", "FORWARD"} + match + Words{"-j", "DROP"}) ? 0 : -1;
}

int fw_remove_vserver(int position) {
    return packet_filter_outcome(nat_table(),
                                 {"-D", "PREROUTING", std::to_string(position + fw_count_rule())})
        .wait_status();
}

int fw_remove_rule(int position) {
    return packet_filter_outcome(nat_table(), {"-D", "PREROUTING", std::to_string(position)}).wait_status();
}

int fw_remove_filter(int position) {
    return packet_filter_outcome(nat_table(),
                                 {"-D", "PREROUTING", std::to_string(position + fw_count_valid_rule())})
        .wait_status();
}

int FW_Start_Vdmz() {
    start_vdmz(gather_network());
    return 0;
}
int FW_Start_Vserver() {
    start_vserver(gather_network());
    return 0;
}
int FW_Start_Rule(int nat) {
    start_rule(nat != 0);
    return 0;
}
int FW_Start_Filter(int nat) {
    start_filter(nat != 0);
    return 0;
}
int FW_Start_Routing_Table() {
    start_routing_table();
    return 0;
}
int FW_Start_Special_Application(const FW_TRIGGER *trigger) {
    start_special_application(gather_network(), trigger);
    return 0;
}
int FW_Start_Mapping() {
    start_mapping(gather_network());
    return 0;
}
int FW_Start_String_Filter(int nat) {
    start_string_filter(nat != 0);
    return 0;
}

int FW_Refresh_Vserver() {
    const Network network = gather_network();
    // The forwards' hooks follow the web-management accept and the hooks of the rules and filters.
    int before = 1; // the web-management accept
    FW_RULE *rules = FW_Get_Rule();
    for (const FW_RULE *rule = rules; rule; rule = rule->next)
        if (rule_usable(*rule))
            before += hooks_of(*rule);
    FW_Free_Rule(rules);
    FW_FILTER *filters = FW_Get_Filter();
    for (const FW_FILTER *filter = filters; filter; filter = filter->next)
        ++before;
    FW_Free_Filter(filters);

    FW_VSERVER *list = FW_Get_Vserver();
    int position = 1;
    for (const FW_VSERVER *record = list; record; record = record->next, ++position)
        if (field_text(record->host) == network.wan_address)
            (void)run_vserver(network, record, replace, before + position, position - 1);
    FW_Free_Vserver(list);
    return 0;
}

int get_netgroup(char *out) {
    if (!out)
        return -1;
    NIC_INFO info{};
    (void)NIC_Get_Info(&info, lan);
    const std::string group =
        netgroup_of(std::string{field_text(info.ip)}, std::string{field_text(info.netmask)});
    memcpy(out, group.c_str(), group.size() + 1);
    return static_cast<int>(group.size());
}

char *parser_ipaddr(char *buf, const char *text, int n) {
    if (!buf || !text || n < 0 || n > 3)
        return nullptr;
    memcpy(buf, text, strlen(text) + 1);
    char *part = buf;
    for (int i = 0; i < n; ++i) {
        part = strchr(part, '.');
        if (!part)
            return nullptr;
        ++part;
    }
    if (char *end = strchr(part, '.'))
        *end = '\0';
    return part;
}
