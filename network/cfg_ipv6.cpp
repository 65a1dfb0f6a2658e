#include <ostra/network/ipv6.h>

#include "core/ini_file.h"
#include "network/nic.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <cstdlib>
#include <fmt/core.h>
#include <ostra/network/group_state.h>
#include <ostra/network/groups.h>

using namespace ostra;
using namespace ostra::net;

static_assert(sizeof(NIC_IPV6_INFO) == 232);
static_assert(sizeof(NIC_IPV6_ADDR_INFO) == 220);
static_assert(sizeof(NIC_IPV6_KERNEL_ADDR) == 92);

namespace {

constexpr Switch ipv6_enabled{"Network", "IPV6", Default::off, OnWhen::is_true};
constexpr Text ra_interface{"Network", "RA_INTERFACE"};
constexpr char unspecified[] = "::";
constexpr int gateway_prefix_length = 64;
constexpr unsigned gateway_flag = 0x2;
constexpr int groups_in_address = 8;
constexpr int digits_in_group = 4;

// Keys of a device's section.
constexpr Switch autoconf = keys::enable_autoconf.as_switch(Default::on, OnWhen::boolean);
constexpr Switch dhcpv6 = keys::use_dhcpv6.as_switch(Default::off, OnWhen::boolean);
constexpr Switch use_radvd = keys::use_radvd.as_switch(Default::off, OnWhen::boolean);
constexpr Text address = keys::ipv6_address.as_text();
constexpr Text gateway = keys::ipv6_gateway.as_text();
constexpr Text ra_prefix = keys::ra_prefix.as_text();
/// An IPv6 name server of [Network], to be used `named(dns_key(index))`.
constexpr Text ipv6_dns = Key{"Network", "IPV6 DNS"}.as_text(unspecified);

struct Prefixed {
    std::string address;
    int length = 0;
};

Prefixed split_prefix(std::string_view stored) {
    const auto halves = cut(stored, "/");
    if (!halves)
        return {std::string{stored}, 0};
    return {std::string{halves->before}, leading_int(halves->after)};
}

/// The short form of a kernel address of 32 hexadecimal digits.
std::string short_form(std::string_view digits) {
    char groups[groups_in_address][digits_in_group + 1] = {};
    for (int i = 0; i < groups_in_address; ++i)
        copy_text(groups[i], digits.substr(static_cast<size_t>(i) * digits_in_group, digits_in_group));
    char text[40];
    ipv6_change_to_showmode(text, groups);
    return text;
}

int scope_code(unsigned scope) {
    switch (scope & 0xF0) {
    case 0x00:
        return NIC_IPV6_SCOPE_GLOBAL;
    case 0x10:
        return NIC_IPV6_SCOPE_HOST;
    case 0x20:
        return NIC_IPV6_SCOPE_LINK;
    case 0x40:
        return NIC_IPV6_SCOPE_SITE;
    case 0x80:
        return NIC_IPV6_SCOPE_COMPAT;
    default:
        return NIC_IPV6_SCOPE_OTHER;
    }
}

/// The kernel's addresses; its fields are blank-separated hexadecimal numbers of any width.
std::vector<NIC_IPV6_KERNEL_ADDR> kernel_addresses() {
    std::vector<NIC_IPV6_KERNEL_ADDR> entries;
    const std::string table = read_file("/proc/net/if_inet6").value_or("");
    for (const std::string_view line : split_lines(table)) {
        const std::vector<std::string_view> fields = split_words(line);
        constexpr size_t field_count = 6;
        if (fields.size() < field_count || fields[0].size() != groups_in_address * digits_in_group)
            continue;
        NIC_IPV6_KERNEL_ADDR &entry = entries.emplace_back();
        copy_text(entry.dev, fields[5]);
        entry.prefix_len = static_cast<int>(leading_integer(fields[2], 16));
        entry.scope = scope_code(static_cast<unsigned>(leading_integer(fields[3], 16)));
        copy_text(entry.addr, short_form(fields[0]));
    }
    return entries;
}

/// The next hop of the first gateway route, of any device or of `dev`.
std::optional<std::string> gateway_route(std::optional<std::string_view> dev) {
    const auto table = read_file("/proc/net/ipv6_route");
    if (!table)
        return std::nullopt;
    for (const std::string_view line : split_lines(*table)) {
        const std::vector<std::string_view> fields = split_words(line);
        constexpr size_t field_count = 10;
        if (fields.size() < field_count || fields[4].size() != groups_in_address * digits_in_group)
            continue;
        const bool via_gateway = leading_integer(fields[8], 16) & gateway_flag;
        if (via_gateway && (!dev || fields[9] == *dev))
            return short_form(fields[4]);
    }
    return std::nullopt;
}

int copy_gateway(std::optional<std::string> found, char *buf, int size) {
    if (!buf || size < 1 || !found)
        return -1;
    copy_text(buf, size, *found);
    return 0;
}

std::string dns_key(int index) { return fmt::format("IPV6 Domain Name Server {}", index); }

} // namespace

int NIC_Is_IPV6_Enabled() { return ipv6_enabled.get(); }

int NIC_IPV6_Enabled(int on) {
    const bool written = ipv6_enabled.set(on == 1);
    if (NIC_Is_IPV6_Enabled() != on)
        return 1;
    return written ? 0 : -1;
}

int NIC_Get_Ipv6_Info_From_Ostra(NIC_IPV6_INFO *info, const char *dev) {
    if (!info || !dev)
        return -1;
    copy_text(info->dev, dev);
    info->autoconf = autoconf.in(dev).get();
    info->dhcpv6 = dhcpv6.in(dev).get();
    const Prefixed own = split_prefix(address.in(dev).get());
    copy_text(info->addr, own.address);
    info->prefix_len = own.length;
    const std::string stored_gateway = gateway.in(dev).get();
    copy_text(info->gateway, stored_gateway.empty() ? unspecified : split_prefix(stored_gateway).address);
    info->use_radvd = use_radvd.in(dev).get();
    const Prefixed advertised = split_prefix(ra_prefix.in(dev).get());
    copy_text(info->ra_prefix, advertised.address);
    info->ra_prefix_len = advertised.length;
    return 0;
}

int NIC_Set_Ipv6_Info_To_Ostra(const NIC_IPV6_INFO *info) {
    if (!info || !is_section_name(field_text(info->dev)))
        return -1;
    const std::string dev{field_text(info->dev)};
    const std::string_view stored_gateway = field_text(info->gateway);
    const std::string gateway_value =
        fmt::format("{}/{}", stored_gateway, stored_gateway == unspecified ? 0 : gateway_prefix_length);
    IniFile loaded = IniFile::for_writing(main_config);
    autoconf.in(dev).set(loaded, info->autoconf != 0);
    dhcpv6.in(dev).set(loaded, info->dhcpv6 != 0);
    address.in(dev).set(loaded, fmt::format("{}/{}", field_text(info->addr), info->prefix_len));
    gateway.in(dev).set(loaded, gateway_value);
    use_radvd.in(dev).set(loaded, info->use_radvd && !info->autoconf);
    ra_prefix.in(dev).set(loaded, fmt::format("{}/{}", field_text(info->ra_prefix), info->ra_prefix_len));
    const bool written = loaded && loaded.save();
    return written ? 0 : -1;
}

int NIC_Get_IPV6_DNS(int index, char *buf, int size) {
    if (index < 0)
        return -1;
    return copy_whole_text(buf, size, ipv6_dns.named(dns_key(index)).get()) ? 0 : -1;
}

int NIC_Set_IPV6_DNS(int index, const char *value) {
    constexpr int last_server = 2;
    if (index < 0 || index > last_server || !value)
        return -1;
    return ipv6_dns.named(dns_key(index)).set(value) ? 0 : -1;
}

int NIC_Get_IPV6_RADVD_INTERFACE(char *buf, int size) {
    return NIC_Get_Interface_By_Lan_Number(0, buf, size) >= 0 ? 0 : -1;
}

int NIC_Set_IPV6_RADVD_INTERFACE(const char *dev) { return dev && ra_interface.set(dev) ? 0 : -1; }

int NIC_Get_Ipv6_Info(NIC_IPV6_ADDR_INFO **list, const char *dev) {
    if (!list || !dev)
        return -1;
    const std::string own_gateway = gateway_route(dev).value_or(unspecified);
    char gateway_device[17];
    const bool stored = NIC_Get_Default_Gateway(gateway_device, sizeof gateway_device) == 0;
    const std::string unit_gateway =
        !stored || std::string_view{gateway_device} == dev ? own_gateway : unspecified;
    char top[32];
    NIC_Get_Top_Dev_Name(dev, top, sizeof top);

    std::vector<NIC_IPV6_ADDR_INFO> found;
    for (const NIC_IPV6_KERNEL_ADDR &entry : kernel_addresses()) {
        if (field_text(entry.dev) != top)
            continue;
        NIC_IPV6_ADDR_INFO &record = found.emplace_back();
        copy_text(record.dev, dev);
        copy_text(record.sys_gateway, unit_gateway);
        copy_text(record.dev_gateway, own_gateway);
        copy_text(record.addr, field_text(entry.addr));
        record.prefix_len = entry.prefix_len;
        record.scope = entry.scope;
    }
    return found.empty() ? 0 : hand_over(found, list);
}

int print_ipv6(NIC_IPV6_KERNEL_ADDR **list) { return hand_over(kernel_addresses(), list); }

int get_ipv6_gateway(char *buf, int size) { return copy_gateway(gateway_route(std::nullopt), buf, size); }

int get_ipv6_default_gateway(const char *dev, char *buf, int size) {
    return dev ? copy_gateway(gateway_route(dev), buf, size) : -1;
}

int ipv6_change_to_showmode(char *out, char groups[8][5]) {
    if (!out || !groups)
        return -1;
    long values[groups_in_address];
    for (int i = 0; i < groups_in_address; ++i)
        values[i] =
            std::strtol(std::string{groups[i], strnlen(groups[i], digits_in_group)}.c_str(), nullptr, 16);
    int run_start = groups_in_address, run_end = groups_in_address;
    for (int i = 0; i < groups_in_address; ++i)
        if (values[i] == 0) {
            run_start = i;
            for (run_end = i; run_end < groups_in_address && values[run_end] == 0;)
                ++run_end;
            break;
        }
    std::string text;
    for (int i = 0; i < groups_in_address; ++i) {
        if (i >= run_start && i < run_end) {
            if (i == run_start)
                text += ':';
            if (i == groups_in_address - 1)
                text += ':';
        } else if (values[i] == 0) {
            text += ":0";
        } else {
            text += fmt::format("{}{:x}", i == 0 ? "" : ":", values[i]);
        }
    }
    copy_text(out, 40, text);
    return 0;
}

long Hex2Long(const char *text) { return text ? std::strtol(text, nullptr, 16) : 0; }
