#include "network/nic.h"

#include "core/ini_file.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <fmt/core.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace ostra::net {
namespace {

constexpr std::string_view usage_texts[] = {"OTHER", "DHCP", "STATIC", "PPPOE", "PPTP"};

struct BondingName {
    int code;
    std::string_view text;
};
constexpr BondingName bonding_names[] = {
    {NIC_BONDING_STANDALONE, "STANDALONE"},       {NIC_BONDING_LOAD_BALANCE, "LOAD BALANCE"},
    {NIC_BONDING_FAIL_OVER, "FAIL OVER"},         {NIC_BONDING_BALANCE_RR, "balance-rr"},
    {NIC_BONDING_ACTIVE_BACKUP, "active-backup"}, {NIC_BONDING_BALANCE_XOR, "balance-xor"},
    {NIC_BONDING_BROADCAST, "broadcast"},         {NIC_BONDING_802_3AD, "802.3ad"},
    {NIC_BONDING_BALANCE_TLB, "balance-tlb"},     {NIC_BONDING_BALANCE_ALB, "balance-alb"},
};

/// The first answer of SIOCGIFCONF gets this much room.
constexpr int first_list_size = 8192;

/// The code of a stored "Usage", compared exactly; 0 for any other text.
int usage_code(std::string_view text) {
    for (int code = 1; code < std::ssize(usage_texts); ++code)
        if (text == usage_texts[code])
            return code;
    return NIC_USAGE_OTHER;
}

/// The speed that a "Speed" line names, as ethtool_speed reads it.
int line_speed(std::string_view line, std::initializer_list<int> known) {
    const std::string_view rest = line.substr(std::min(line.find("Speed"), line.size()));
    if (contains(rest, "Unknown"))
        return 0;
    for (const int speed : known)
        if (contains(rest, fmt::format("{}Mb/s", speed)))
            return speed;
    return 0;
}

constexpr Text usage_setting = keys::usage.as_text();
constexpr Switch uses_dhcp = keys::use_dhcp.as_switch(Default::off, OnWhen::is_true);
constexpr Text broadcast_setting = keys::broadcast.as_text();
constexpr Text configured = keys::configure.as_text();

/// The addresses of a record, in the order in which they are written. The table reads and writes a loaded
/// file, the main one or that of the logical links, whose sections hold the same keys.
constexpr Field<NIC_INFO> address_fields[] = {
    Field<NIC_INFO>::text<&NIC_INFO::ip>(keys::ip_address.as_text()),
    Field<NIC_INFO>::text<&NIC_INFO::netmask>(keys::subnet_mask.as_text()),
    Field<NIC_INFO>::text<&NIC_INFO::gateway>(keys::gateway.as_text()),
};
constexpr Fields<NIC_INFO> address_record{address_fields};

template <size_t size>
void copy_key(char (&field)[size], const IniFile &loaded, const Key &key) {
    copy_text(field, key.find(loaded).value_or(""));
}

} // namespace

std::optional<std::string> engine_value(const Key &key) {
    auto value = key.find();
    return value && !value->empty() ? value : std::nullopt;
}

std::string_view usage_text(int usage) {
    return usage > 0 && usage < std::ssize(usage_texts) ? usage_texts[usage] : usage_texts[0];
}

std::string_view bonding_text(int code) {
    for (const auto &name : bonding_names)
        if (name.code == code)
            return name.text;
    return bonding_names[0].text;
}

int bonding_code(std::string_view text) {
    for (const auto &name : bonding_names)
        if (equals_ignoring_case(name.text, text))
            return name.code;
    return NIC_BONDING_STANDALONE;
}

bool is_bonding_code(int code) {
    return code == NIC_BONDING_LOAD_BALANCE || code == NIC_BONDING_FAIL_OVER ||
           (code >= NIC_BONDING_BALANCE_RR && code <= NIC_BONDING_BALANCE_ALB);
}

std::string broadcast_of(std::string_view ip, std::string_view mask) {
    const in_addr_t address = inet_addr(std::string{ip}.c_str());
    const in_addr_t netmask = inet_addr(std::string{mask}.c_str());
    return dotted((address & netmask) | ~netmask);
}

void read_addressing(NIC_INFO &info, ZString file, ZString section) {
    const IniFile loaded{file};
    const Place place{.section = std::string{section.view()}, .prefix = ""};
    info.usage = usage_code(usage_setting.in(section).find(loaded).value_or(""));
    copy_key(info.hwaddr, loaded, keys::mac2_address.in(section));
    address_record.read(loaded, info, place);
    copy_key(info.broadcast, loaded, keys::broadcast.in(section));
}

bool can_store_addressing(const NIC_INFO &info) { return address_record.can_store(info); }

bool write_addressing(IniFile &loaded, NIC_INFO &info, ZString section, Addressing what) {
    const Place place{.section = std::string{section.view()}, .prefix = ""};
    if (!can_store_addressing(info))
        return false;
    if (what == Addressing::all || info.usage == NIC_USAGE_DHCP || info.usage == NIC_USAGE_STATIC)
        usage_setting.in(section).set(loaded, std::string{usage_text(info.usage)});
    if (what == Addressing::all)
        uses_dhcp.in(section).set(loaded, info.usage == NIC_USAGE_DHCP);
    address_record.write(loaded, info, place);
    copy_text(info.broadcast, broadcast_of(field_text(info.ip), field_text(info.netmask)));
    broadcast_setting.in(section).set(loaded, std::string{field_text(info.broadcast)});
    return true;
}

bool store_addressing(NIC_INFO &info, ZString section) {
    IniFile loaded = IniFile::for_writing(main_config);
    if (!loaded || !write_addressing(loaded, info, section))
        return false;
    configured.in(section).set(loaded, "TRUE");
    return loaded.save();
}

bool addressing_changed(const NIC_INFO &stored, const NIC_INFO &wanted) {
    if (stored.usage != wanted.usage)
        return true;
    if (wanted.usage != NIC_USAGE_STATIC)
        return false;
    return field_text(stored.ip) != field_text(wanted.ip) ||
           field_text(stored.gateway) != field_text(wanted.gateway) ||
           field_text(stored.netmask) != field_text(wanted.netmask);
}

std::optional<std::string> slot_device(int selector) {
    char dev[17];
    if (NIC_Get_Default_Dev(dev, sizeof dev, selector) != 0)
        return std::nullopt;
    return std::string{dev};
}

std::string sysfs_net(std::string_view name) { return fmt::format("/sys/class/net/{}", name); }

bool is_device_name(std::string_view dev) {
    return !dev.empty() && dev.size() < IFNAMSIZ && !contains(dev, "/") && !dev.starts_with('-') &&
           dev != ".." && dev != "|" && dev != "&";
}

bool is_section_name(std::string_view name) { return !name.empty() && !contains_any(name, "[]\r\n"); }

Fd interface_socket() { return Fd{socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)}; }

std::optional<ifreq> ask_interface(int socket, unsigned long request, std::string_view dev) {
    if (!is_device_name(dev))
        return std::nullopt;
    ifreq answer{};
    copy_text(answer.ifr_name, dev);
    if (ioctl(socket, request, &answer) < 0)
        return std::nullopt;
    return answer;
}

std::optional<std::vector<ifreq>> list_interfaces(int socket) {
    std::vector<ifreq> entries;
    for (int size = first_list_size;; size *= 2) {
        entries.resize(static_cast<size_t>(size) / sizeof(ifreq) + 1);
        ifconf list{};
        list.ifc_len = size;
        list.ifc_req = entries.data();
        if (ioctl(socket, SIOCGIFCONF, &list) < 0)
            return std::nullopt;
        if (list.ifc_len + static_cast<int>(sizeof(ifreq)) < size) {
            entries.resize(static_cast<size_t>(list.ifc_len) / sizeof(ifreq));
            return entries;
        }
    }
}

std::string dotted(const sockaddr &address) {
    return dotted(reinterpret_cast<const sockaddr_in &>(address).sin_addr.s_addr);
}

std::string dotted(uint32_t address) {
    const in_addr inet{.s_addr = address};
    char text[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, &inet, text, sizeof text);
}

std::string mac_text(const sockaddr &hardware) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(hardware.sa_data);
    return fmt::format("{:02X}:{:02X}:{:02X}:{:02X}:{:02X}:{:02X}", bytes[0], bytes[1], bytes[2], bytes[3],
                       bytes[4], bytes[5]);
}

bool is_up(int socket, std::string_view dev) {
    const auto flags = ask_interface(socket, SIOCGIFFLAGS, dev);
    return flags && (flags->ifr_flags & IFF_UP);
}

bool ethtool_request(int socket, std::string_view dev, void *query) {
    ifreq request{};
    copy_text(request.ifr_name, dev);
    request.ifr_data = static_cast<char *>(query);
    return ioctl(socket, SIOCETHTOOL, &request) == 0;
}

std::string ethtool_report(std::string_view dev) {
    return Command{"/usr/sbin/ethtool", dev}.capture().output;
}

int ethtool_speed(std::string_view report, std::initializer_list<int> known) {
    int speed = 0;
    for (const std::string_view line : split_lines(report))
        if (contains(line, "Speed"))
            speed = line_speed(line, known);
    return speed;
}

std::optional<uint32_t> default_gateway(const std::vector<Route> &routes, std::string_view dev) {
    std::optional<uint32_t> gateway;
    for (const Route &route : routes)
        if (route.device == dev && route.destination == 0)
            gateway = route.gateway;
    return gateway;
}

} // namespace ostra::net
