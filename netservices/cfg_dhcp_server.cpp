/*
 * Keeps the DHCP server's settings in the unit's profile and builds the DHCP_CONF record from
 * them. The constants tie keys to their defaults, and the short getters and setters go through
 * get_text, set_text or the constants directly. The two readers, read_dhcp_conf for the main
 * profile and read_dhcp_conf_netlinks for one logical link, name the serving interface, take its
 * address and netmask, and move stored ranges into that network with combine_ip. Both also write
 * the main profile, so reading is not free of side effects. place_in_network has to run before any
 * range is moved, because it sets host_octets.
 */
#include <ostra/netservices/dhcp_server.h>

#include "core/keys/main_conf.h"
#include "core/keys/netlinks_conf.h"
#include "core/service.h"
#include "core/setting.h"
#include "netservices/lan_device.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <cstring>
#include <fmt/format.h>
#include <ostra/netservices/firewall.h>
#include <ostra/network/bonding.h>
#include <ostra/network/interfaces.h>
#include <ostra/network/name_servers.h>
#include <ostra/network/net_links.h>

using namespace ostra;

namespace {

constexpr char section[] = "DHCP Server";
constexpr char none[] = "0.0.0.0";

constexpr Switch enabled = keys::dhcp_server_enable.as_switch(Default::off, OnWhen::is_true);
constexpr Text pool[] = {{section, "Start Range", none}, {section, "End Range", none}};
constexpr Text reserved[2][2] = {
    {{section, "Reserve Start Range 1", none}, {section, "Reserve End Range 1", none}},
    {{section, "Reserve Start Range 2", none}, {section, "Reserve End Range 2", none}},
};
constexpr Number lease_days{section, "Max Lease Time Day", 1};
constexpr Number lease_hours{section, "Max Lease Time Hour", 0};
// A key of its own, apart from the days and hours. read_dhcp_conf fills the record from those two
// and does not read this one.
constexpr Number lease_seconds{section, "Max Lease Time", 24 * 3600};
// Read as "Device" and written as "device": the profile calls match keys in any letter case.
constexpr Text device_read{section, "Device", "eth0"};
constexpr Text device_written{section, "device"};
constexpr Text server_dns[] = {keys::dhcp_dns_servers[0].as_text(none),
                               keys::dhcp_dns_servers[1].as_text(none)};
// The unit's own name servers, kept under other keys than the pair handed to DHCP clients above.
constexpr Text unit_dns[] = {keys::dns_servers[0].as_text(none), keys::dns_servers[1].as_text(none)};
constexpr Text wins{section, "wins server", none};
constexpr Text domain{section, "domain server"};
constexpr Text tftp_server{section, "tftp server"};
constexpr Text boot_file{section, "boot file"};
constexpr Text interface_name{section, "Interface", "eth0"};
constexpr Number interface_number{section, "Interface Number", 0};
constexpr Switch vlan_enabled = keys::vlan_enable.as_switch(Default::off, OnWhen::is_true);

// The keys of a logical link, in its section "link<n>".
constexpr Text link_address = keys::ip_address.in_file(keys::netlinks_conf).through(Via::field).as_text(none);
constexpr Text link_netmask =
    keys::subnet_mask.in_file(keys::netlinks_conf).through(Via::field).as_text(none);
constexpr Text link_gateway = keys::gateway.in_file(keys::netlinks_conf).through(Via::field).as_text(none);
// Section and name stay empty here: named() gives the name below, and in() gives the section
// "link<n>" at each read.
constexpr Key link_key{"", "", keys::netlinks_conf, Via::field};
constexpr Text link_start = link_key.named("DHCP Start Range").as_text(none);
constexpr Text link_end = link_key.named("DHCP End Range").as_text(none);
constexpr Text link_primary_dns = link_key.named("DHCP Primary DNS").as_text(none);
constexpr Text link_secondary_dns = link_key.named("DHCP Secondary DNS").as_text(none);
constexpr Switch link_enabled =
    link_key.named("DHCP Server Enable").as_switch(Default::off, OnWhen::exactly_true);
constexpr Number link_lease = link_key.named("DHCP Max Lease Time").as_number(0);
constexpr Text link_pool[] = {link_start, link_end};
constexpr Text link_dns[] = {link_primary_dns, link_secondary_dns};

constexpr int seconds_per_day = 86400;
constexpr int seconds_per_hour = 3600;
// These two equal the live selectors of eth0 and bond0 without VLAN in selectors_of.
constexpr int lan_selector = 2;
constexpr int bonded_lan_selector = 6;

// Returns -1 for a missing or empty buffer; otherwise the whole buffer is zeroed first, so no
// bytes of an earlier, longer value stay behind the new one.
int get_text(const Text &setting, char *buffer, int size) {
    if (!buffer || size < 1)
        return -1;
    memset(buffer, 0, static_cast<size_t>(size));
    return setting.copy_to(buffer, size);
}

// Refuses null and any value with a line break by returning 0, since the profile holds one key per
// line and a break would start another line in it. An empty value is let through.
int set_text(const Text &setting, const char *value) {
    if (!value || std::string_view{value}.find_first_of("\r\n") != std::string_view::npos)
        return 0;
    return setting.store(value);
}

bool is_set(std::string_view address) { return !address.empty() && address != none; }

/// The interface selectors of the live and of the configured state of a serving interface.
std::pair<int, int> selectors_of(std::string_view name, bool vlan) {
    // The VLAN flag picks the column pair: "bond0" gives {6, 16} without VLAN and {25, 26} with
    // it. The first number goes to NIC_Get_Info, the second to NIC_Get_Info_From_Ostra, so the two
    // must not be swapped.
    struct Row {
        const char *name;
        int live, live_vlan, configured, configured_vlan;
    };
    constexpr Row rows[] = {{"eth0", 2, 17, 11, 21}, {"eth1", 3, 18, 12, 22},  {"eth2", 4, 19, 13, 23},
                            {"eth3", 5, 20, 14, 24}, {"bond0", 6, 25, 16, 26}, {"bond1", 8, 27, 9, 28}};
    for (const Row &row : rows)
        if (name == row.name)
            return vlan ? std::pair{row.live_vlan, row.configured_vlan} : std::pair{row.live, row.configured};
    // An unknown or empty name is served as eth0 without VLAN, whatever the flag says.
    return {2, 11};
}

/// The number of netmask octets below 255.
int host_octets_of(const char *netmask) {
    int count = 0;
    for (int n = 1; n <= 4; ++n)
        count += parser_ip(netmask, n) < 255;
    return count;
}

/// The address up to, not including, its `dots`-th dot; the whole address when it has fewer.
std::string_view before_dot(std::string_view address, int dots) {
    // With four host octets there is no network part, and the callers then ask for zero dots.
    if (dots <= 0)
        return {};
    size_t at = 0;
    for (int found = 0; found < dots; ++found) {
        at = address.find('.', found ? at + 1 : 0);
        if (at == std::string_view::npos)
            return address;
    }
    return address.substr(0, at);
}

/// Address, subnet, network part and host octets of the record from an address and a netmask.
void place_in_network(DHCP_CONF &rec, const char *address, const char *netmask) {
    copy_text(rec.address, address);
    copy_text(rec.netmask, netmask);
    // On failure the record gets zero host octets, and combine_ip then answers with the unit's
    // address in place of each range end.
    if (get_subnet(address, netmask, rec.subnet, sizeof rec.subnet) != 0) {
        copy_text(rec.subnet, none);
        copy_text(rec.network_part, none);
        rec.host_octets = 0;
        return;
    }
    rec.host_octets = host_octets_of(netmask);
    copy_text(rec.network_part, before_dot(address, 4 - rec.host_octets));
}

std::string text_at(const Text &setting, ZString place) { return setting.in(place).get(); }

/// The router that the main reader gives when the groups do not name it.
std::string plain_router(const NIC_INFO &live, const NIC_INFO &configured) {
    // Only a unit with exactly two interfaces and router support can stand between the clients and
    // the outer network; in other cases the live gateway is handed out.
    if (NIC_Count_Interface() != 2 || !NIC_Is_Support_Router())
        return std::string{field_text(live.gateway)};
    if (FW_Is_NAT_Enable() == 0)
        return std::string{field_text(live.ip)};
    // With NAT on, the configured gateway goes first, and the live address fills in when that
    // gateway is 0.0.0.0.
    const std::string_view gateway = field_text(configured.gateway);
    return std::string{gateway == none ? field_text(live.ip) : gateway};
}

/// Names the serving interface into the record; with network groups, also fills the group's live state.
std::string name_serving_interface(DHCP_CONF &rec, bool advanced, NIC_GROUP_INFO &group) {
    // Starts empty, so the record gets an empty name if the lookup writes nothing.
    char name[17] = "";
    NIC_GROUP_CONF group_conf{};
    if (advanced)
        (void)Get_DHCP_Interface_Ad(name, sizeof name, &group_conf, &group);
    else
        (void)Get_DHCP_Interface(name, sizeof name);
    copy_text(rec.interface_name, field_text(name));
    return std::string{field_text(name)};
}

/// Moves a reserved-range end that is set into the network, in the record and in the file to be saved; one
/// that is not set is copied as it is.
void move_reserved(const Text &setting, const IniFile &stored, IniFile &written, char (&field)[16],
                   const char *address, int host_octets) {
    // Reads from `stored` and writes to `written`; these may be the same file object, as in
    // read_dhcp_conf_netlinks. Nothing reaches the disk until the caller saves.
    const std::string value = setting.get(stored);
    if (!is_set(value)) {
        copy_text(field, value);
        return;
    }
    const std::string moved = combine_ip(address, value.c_str(), host_octets);
    copy_text(field, moved);
    setting.set(written, moved);
}

// Falls back to the group's own address when its gateway is 0.0.0.0.
std::string group_router(const NIC_GROUP_INFO &group) {
    const std::string_view gateway = field_text(group.gateway);
    return std::string{gateway == none ? field_text(group.ip) : gateway};
}

} // namespace

int Is_DHCP_Enable() { return enabled.get() ? 1 : 0; }

// Stores the switch and then restarts or stops the service. The script runs even when the store
// fails, and its result is dropped: the return value tells only about the store, or is 1 for an
// argument other than 0 and 1.
int Enable_DHCP(int on) {
    if (on != 0 && on != 1)
        return 1;
    const int written = enabled.store(on ? "TRUE" : "FALSE");
    (void)init_script("dhcpd.sh", on ? "restart" : "stop");
    return written;
}

// `which` is 0 for the start and 1 for the end of the pool. Another index gives -1 here and 0 in
// the setter, before the profile is touched.
int Get_DHCP_Range(int which, char *buffer, int size) {
    return which == 0 || which == 1 ? get_text(pool[which], buffer, size) : -1;
}
int Set_DHCP_Range(int which, const char *value) {
    return which == 0 || which == 1 ? set_text(pool[which], value) : 0;
}

// `range` picks the first or second reserved range, `end` its start (0) or end (1).
int Get_Reserve_Range(int range, int end, char *buffer, int size) {
    if ((range == 0 || range == 1) && (end == 0 || end == 1))
        return get_text(reserved[range][end], buffer, size);
    // Bad indexes still leave readable text in the buffer: "0" when it is shorter than nine bytes,
    // otherwise 0.0.0.0. The call returns -1 all the same.
    if (buffer && size > 0)
        copy_text(buffer, size, size < 9 ? "0" : none);
    return -1;
}
int Set_Reserve_Range(int range, int end, const char *value) {
    return (range == 0 || range == 1) && (end == 0 || end == 1) ? set_text(reserved[range][end], value) : 0;
}

// The three lease values are stored independently; setting one does not recompute the others.
int Get_Max_Lease_Time_Day() { return lease_days.get(); }
int Get_Max_Lease_Time_Hour() { return lease_hours.get(); }
int Get_Max_Lease_Time() { return lease_seconds.get(); }
int Set_Max_Lease_Time_Day(unsigned long days) { return lease_days.store(std::to_string(days)); }
int Set_Max_Lease_Time_Hour(unsigned long hours) { return lease_hours.store(std::to_string(hours)); }
int Set_Max_Lease_Time(unsigned long seconds) { return lease_seconds.store(std::to_string(seconds)); }

// Accepts exactly "eth0" to "eth7" and returns the digit. Other names, such as "bond0" or "eth10",
// give -1.
int Get_DHCP_Device() {
    const std::string device = device_read.get();
    if (device.size() == 4 && device.starts_with("eth") && device[3] >= '0' && device[3] <= '7')
        return device[3] - '0';
    return -1;
}
// Numbers outside 0 to 7 are not stored, which keeps the key within what Get_DHCP_Device can read
// back.
int Set_DHCP_Device(int n) { return n >= 0 && n <= 7 ? device_written.store(fmt::format("eth{}", n)) : 0; }

int get_dns(char *buffer, int size) { return get_text(server_dns[0], buffer, size); }
int get_dns2(char *buffer, int size) { return get_text(server_dns[1], buffer, size); }
int set_dns(const char *value) { return set_text(server_dns[0], value); }
int set_dns2(const char *value) { return set_text(server_dns[1], value); }
// The `ex` calls work on the unit's own name servers, not on those in the DHCP section.
int get_ex_dns(char *buffer, int size) { return get_text(unit_dns[0], buffer, size); }
int get_ex_dns2(char *buffer, int size) { return get_text(unit_dns[1], buffer, size); }
int set_ex_dns(const char *value) { return set_text(unit_dns[0], value); }
int set_ex_dns2(const char *value) { return set_text(unit_dns[1], value); }
int Get_WINS_server(char *buffer, int size) { return get_text(wins, buffer, size); }
int Set_WINS_server(const char *value) { return set_text(wins, value); }
int Get_domain_server(char *buffer, int size) { return get_text(domain, buffer, size); }
int Set_domain_server(const char *value) { return set_text(domain, value); }
int Get_tftp_server(char *buffer, int size) { return get_text(tftp_server, buffer, size); }
int Set_DHCP_tftp_server(const char *value) { return set_text(tftp_server, value); }
int Get_boot_file(char *buffer, int size) { return get_text(boot_file, buffer, size); }
int Set_DHCP_bootfile(const char *value) { return set_text(boot_file, value); }

// The key comes from the caller, so characters that would break the line, end the key early or
// look like a section header are refused with 0. Each value other than 1 is stored as FALSE.
int set_dhcp_profile_bool(const char *key, int value) {
    if (!key || !*key || std::string_view{key}.find_first_of("\r\n=[]") != std::string_view::npos)
        return 0;
    return Key{section, key}.store(value == 1 ? "TRUE" : "FALSE");
}

// Returns the index of the serving interface and writes its name when there is one. The buffer is
// left untouched if lan_device finds no name, so callers should fill it beforehand.
int Get_DHCP_Interface(char *buffer, int size) {
    const int n = interface_number.get();
    const int c = NIC_Count_Interface();
    // A stored number that no longer fits the interface count falls back to 0; with two
    // interfaces, a stored 3 is served as 0.
    const int i = n >= 0 && n < c ? n : 0;
    if (const auto name = lan_device(i, c, NIC_Get_Bonding_NICs(), NIC_Get_Lan_Mode_Ex()))
        if (buffer && size > 0)
            copy_text(buffer, size, *name);
    return i;
}

// Stores the name together with the number that Get_DHCP_Interface later reads. The number depends
// on the bonding state and on the interface now serving, so that one is looked up before anything
// is stored.
int Set_DHCP_Interface(const char *name) {
    if (!name || std::string_view{name}.find_first_of("\r\n") != std::string_view::npos)
        return 0;
    char current[17] = "";
    const int i = Get_DHCP_Interface(current, sizeof current);
    const int b = NIC_Get_Bonding_NICs();
    const std::string_view chosen{name};
    int number = 0;
    // eth0 to eth3 map to their digit. A bond keeps the present index if it already fits that
    // bond, else it takes the first one, 0 for bond0 and 2 for bond1. With bonding state 2,
    // choosing bond1 keeps index 3 but turns index 0 into 2. Other names are stored with number 0.
    if (chosen.size() == 4 && chosen.starts_with("eth") && chosen[3] >= '0' && chosen[3] <= '3')
        number = chosen[3] - '0';
    else if (chosen == "bond0")
        number = b == 3 || ((b == 0 || b == 2) && i <= 1) ? i : 0;
    else if (chosen == "bond1")
        number = b == 3 || ((b == 1 || b == 2) && i > 2) ? i : 2;
    // Only the result of storing the name is reported; the number is stored regardless.
    const int written = interface_name.store(name);
    (void)interface_number.store(std::to_string(number));
    return written;
}

// The variant for network groups. Each output may be null and is then skipped. The return value is
// the stored number itself, neither limited to the interface count nor turned into the group index
// used for the lookups.
int Get_DHCP_Interface_Ad(char *name, int size, NIC_GROUP_CONF *conf, NIC_GROUP_INFO *info) {
    const int n = interface_number.get();
    const int group = Get_DHCP_Interface_On_Group();
    if (name && size > 0)
        (void)NIC_Get_Dev_By_Group_Index(group, name, size);
    if (conf)
        (void)NIC_Get_Group_Conf(group, conf);
    if (info)
        (void)NIC_Get_Group_Info(group, info);
    return n;
}

// Translates the stored LAN number into a group index; a failed lookup counts as group 0. The
// device name is needed only for the call and is dropped.
int Get_DHCP_Interface_On_Group() {
    char dev[17];
    const int group = NIC_Get_Interface_By_Lan_Number(interface_number.get(), dev, sizeof dev);
    return group < 0 ? 0 : group;
}

// Fills the record from the main profile and the state of the serving interface. Returns null for
// a null record, otherwise a pointer into the record itself, so it lives no longer than the
// record.
char *read_dhcp_conf(DHCP_CONF *rec) {
    if (!rec)
        return nullptr;
    memset(rec, 0, sizeof *rec);
    const bool advanced = NIC_Is_Advanced_Bonding_Support();
    NIC_GROUP_INFO group{};
    NIC_INFO live{}, configured{};
    const std::string name = name_serving_interface(*rec, advanced, group);
    // The name is stored before the profile is opened for writing below; otherwise the save at the
    // end would put the older name back.
    if (advanced) {
        (void)interface_name.store(name);
    } else {
        // The VLAN switch is read from the section named after the interface, for example "eth0".
        const auto [live_selector, configured_selector] = selectors_of(name, vlan_enabled.in(name).get());
        // A failed lookup leaves address and netmask at 0.0.0.0. That gives four host octets, with
        // which combine_ip returns the stored ranges as they are, so they are not moved into a
        // false network.
        if (NIC_Get_Info_From_Ostra(&configured, configured_selector) == -1) {
            configured = NIC_INFO{};
            for (char *field : {configured.ip, configured.netmask, configured.gateway, configured.broadcast})
                copy_text(field, 16, none);
        }
        if (NIC_Get_Info(&live, live_selector) == -1)
            copy_text(live.ip, none);
    }

    const IniFile main{main_config};
    rec->enable = enabled.get(main);
    rec->lease_days = lease_days.get(main);
    rec->lease_hours = lease_hours.get(main);
    const char *address = advanced ? group.ip : configured.ip;
    // The ranges below depend on the host_octets set here.
    place_in_network(*rec, address, advanced ? group.netmask : configured.netmask);

    // The moved ranges are stored again, in one write.
    IniFile written = IniFile::for_writing(main_config);
    char(*const pool_fields[])[16] = {&rec->start, &rec->end};
    for (int end = 0; end < 2; ++end) {
        // The pool ends are combined without the is_set check that move_reserved makes for the
        // reserved ranges.
        const std::string moved = combine_ip(address, pool[end].get(main).c_str(), rec->host_octets);
        copy_text(*pool_fields[end], moved);
        pool[end].set(written, moved);
    }
    char(*const reserve_fields[2][2])[16] = {{&rec->reserve1_start, &rec->reserve1_end},
                                             {&rec->reserve2_start, &rec->reserve2_end}};
    for (int range = 0; range < 2; ++range)
        for (int end = 0; end < 2; ++end)
            move_reserved(reserved[range][end], main, written, *reserve_fields[range][end], address,
                          rec->host_octets);
    (void)written.save();

    copy_text(rec->dns1, server_dns[0].get(main));
    copy_text(rec->dns2, server_dns[1].get(main));
    copy_text(rec->router, advanced ? group_router(group) : plain_router(live, configured));
    copy_text(rec->wins, wins.get(main));
    copy_text(rec->domain, domain.get(main));
    copy_text(rec->tftp_server, tftp_server.get(main));
    copy_text(rec->boot_file, boot_file.get(main));
    return rec->boot_file;
}

// Fills the record for one logical link. Pool, lease, name servers and switch come from the
// section "link<n>", while the second reserved range comes from the main profile. The first
// reserved range stays zeroed and so counts as not set.
char *read_dhcp_conf_netlinks(DHCP_CONF *rec, int link) {
    if (!rec)
        return nullptr;
    memset(rec, 0, sizeof *rec);
    const bool advanced = NIC_Is_Advanced_Bonding_Support();
    NIC_GROUP_INFO group{};
    (void)name_serving_interface(*rec, advanced, group);

    const std::string place = fmt::format("link{}", link);
    std::string address = text_at(link_address, place), netmask = text_at(link_netmask, place);
    const std::string gateway = text_at(link_gateway, place);
    // With network groups, the group's live address and netmask replace those stored for the link.
    if (advanced) {
        address = std::string{field_text(group.ip)};
        netmask = std::string{field_text(group.netmask)};
    }
    rec->enable = link_enabled.in(place).get() ? 1 : 0;
    // The link keeps its lease in seconds, the record in days and hours: 93600 becomes 1 day and 2
    // hours. A rest below one hour is dropped, and a negative value counts as 0.
    const int seconds = std::max(0, link_lease.in(place).get());
    rec->lease_days = seconds / seconds_per_day;
    rec->lease_hours = seconds % seconds_per_day / seconds_per_hour;
    place_in_network(*rec, address.c_str(), netmask.c_str());

    // The moved pool goes into the record only; the link's own section is not written. Each
    // combine_ip result is copied before the next call reuses its buffer.
    copy_text(rec->start,
              combine_ip(address.c_str(), text_at(link_pool[0], place).c_str(), rec->host_octets));
    copy_text(rec->end, combine_ip(address.c_str(), text_at(link_pool[1], place).c_str(), rec->host_octets));
    char(*const reserve_fields[])[16] = {&rec->reserve2_start, &rec->reserve2_end};
    IniFile written = IniFile::for_writing(main_config);
    // Source and target are the same open file, since the second reserved range is read from the
    // main profile and saved back there.
    for (int end = 0; end < 2; ++end)
        move_reserved(reserved[1][end], written, written, *reserve_fields[end], address.c_str(),
                      rec->host_octets);
    (void)written.save();

    copy_text(rec->dns1, text_at(link_dns[0], place));
    copy_text(rec->dns2, text_at(link_dns[1], place));
    if (advanced) {
        copy_text(rec->router, group_router(group));
    } else if (NLK_Get_Link_Nic_Cnt(link) == 2 && NIC_Is_Support_Router() && FW_Is_NAT_Enable() == 0) {
        // The unit itself routes the link's clients.
        copy_text(rec->router, address);
    } else {
        copy_text(rec->router, gateway);
    }
    return rec->router;
}

int parser_ip(const char *text, int n) {
    if (!text || n < 1 || n > 4)
        return 0;
    std::string_view rest{text};
    for (int part = 1; part < n; ++part) {
        const size_t dot = rest.find('.');
        if (dot == std::string_view::npos)
            return 0;
        rest.remove_prefix(dot + 1);
    }
    return atoi(std::string{rest.substr(0, rest.find('.'))}.c_str());
}

int get_subnet(const char *address, const char *netmask, char *out, int size) {
    if (!address || !netmask || !out)
        return -1;
    const std::string subnet = fmt::format("{}.{}.{}.{}", parser_ip(address, 1) & parser_ip(netmask, 1),
                                           parser_ip(address, 2) & parser_ip(netmask, 2),
                                           parser_ip(address, 3) & parser_ip(netmask, 3),
                                           parser_ip(address, 4) & parser_ip(netmask, 4));
    return copy_whole_text(out, size, subnet) ? 0 : -1;
}

// Takes the first 4 - n octets from `address` and the last n from `value`. The result lies in a
// buffer per thread that the next call overwrites, so callers must copy it first. Null arguments
// count as empty.
char *combine_ip(const char *address, const char *value, int n) {
    thread_local char combined[16];
    const std::string_view kept{or_empty(address)}, taken{or_empty(value)};
    std::string result;
    if (n <= 0) {
        result = kept;
    } else if (n >= 4) {
        result = taken;
    } else {
        const std::string_view head = before_dot(kept, 4 - n);
        const std::string_view value_head = before_dot(taken, 4 - n);
        result = std::string{head} + std::string{taken.substr(value_head.size())};
    }
    // Fifteen characters, the longest dotted address, fit the buffer with its terminator.
    copy_text(combined, std::string_view{result}.substr(0, 15));
    return combined;
}

// The lowest value octet n can take in the network. Note that the netmask comes before the
// address, the reverse of get_subnet.
int get_min_range(const char *netmask, const char *address, int n) {
    return parser_ip(address, n) & parser_ip(netmask, n) & 255;
}

// The highest value of octet n: for 5 under mask 252 the host bits are 3 and the network bits 4,
// which gives 7, while get_min_range gives 4. The final 255 drops the high bits that ~ sets.
int get_max_range(const char *netmask, const char *address, int n) {
    const int mask = parser_ip(netmask, n);
    return (~mask | (parser_ip(address, n) & mask)) & 255;
}

// Returns null when the device is not found; otherwise the name stays valid until the next call on
// the same thread.
char *get_dhcp_device() {
    thread_local char device[17];
    return NIC_Get_Dev(device, sizeof device, NIC_Get_Lan_Mode() ? bonded_lan_selector : lan_selector) == 0
               ? device
               : nullptr;
}

// The result of the lookup is dropped. As the structure starts zeroed, a lookup that writes
// nothing gives an empty text, not null.
char *get_local_ip_from_Ostra() {
    thread_local char address[16];
    NIC_INFO info{};
    (void)NIC_Get_Info_From_Ostra(&info, NIC_Get_Lan_Mode() ? bonded_lan_selector : lan_selector);
    copy_text(address, field_text(info.ip));
    return address;
}

int get_usage() {
    NIC_INFO info{};
    (void)NIC_Get_Info_From_Ostra(&info, NIC_Get_Lan_Mode() ? bonded_lan_selector : lan_selector);
    return info.usage;
}

// Copies the first "nameserver" entry of the resolver file and ignores later ones. Returns -EINTR
// for a bad buffer or an unreadable file, and -ENOENT when no line names a server.
int get_default_nameserver(char *out, int size) {
    if (!out || size < 1)
        return -EINTR;
    const Result<std::string> resolv = read_file("/etc/resolv.conf");
    if (!resolv)
        return -EINTR;
    std::string_view rest = *resolv;
    while (!rest.empty()) {
        const std::string_view line = take_line(rest);
        const auto words = split_words(line);
        if (words.size() >= 2 && words[0] == "nameserver") {
            copy_text(out, size, words[1]);
            return 0;
        }
    }
    return -ENOENT;
}
