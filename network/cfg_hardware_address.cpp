#include <ostra/network/hardware_address.h>

#include "network/nic.h"
#include "support/c_api.h"
#include "support/text.h"

using namespace ostra;
using namespace ostra::net;

namespace {

constexpr Text recorded_mac = keys::mac2_address.as_text(none_mac);
constexpr Text virtual_mac{"", "VHWADDR", none_mac};
constexpr Switch virtual_mac_enabled{"", "VHWADDR Enable", Default::off, OnWhen::is_true};
constexpr int mac_size = 18;
constexpr size_t mac_length = 17;

bool is_recorded(std::string_view mac) { return !mac.empty() && mac != none_mac; }

/// The slot code of the live queries for the WAN and interface selectors.
int live_selector(int selector) {
    return selector >= NIC_INDEX_WAN && selector <= NIC_INDEX_LAN4
               ? selector + NIC_INDEX_WAN_SLOT - NIC_INDEX_WAN
               : selector;
}

bool is_slot_selector(int selector) {
    return selector >= NIC_INDEX_WAN_SLOT && selector <= NIC_INDEX_LAN4_SLOT;
}

/// The live MAC of a selector, recorded in its slot's section for the WAN and the interfaces.
std::string record_live_mac(int selector) {
    const int live = live_selector(selector);
    NIC_INFO info{};
    NIC_Get_Info(&info, live);
    std::string mac{field_text(info.hwaddr)};
    if (is_slot_selector(live))
        if (const auto dev = slot_device(live))
            recorded_mac.in(*dev).set(mac);
    return mac;
}

/// The device whose virtual MAC a selector names: the WAN's for 1, else Interface1's.
std::string virtual_mac_device(int selector) {
    return slot_device(selector == NIC_INDEX_WAN ? NIC_INDEX_WAN : NIC_INDEX_LAN1).value_or("");
}

int hex_value(char c) {
    if (is_digit(c))
        return c - '0';
    const char lower = to_lower(c);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : 0;
}

bool is_hex_digit(char c) { return is_digit(c) || (to_lower(c) >= 'a' && to_lower(c) <= 'f'); }

bool is_mac_text(std::string_view mac) {
    if (mac.size() < mac_length)
        return false;
    for (size_t i = 0; i < mac_length; ++i)
        if (i % 3 == 2 ? mac[i] != ':' : !is_hex_digit(mac[i]))
            return false;
    return true;
}

} // namespace

int NIC_Get_Default_HWADDR(char *mac, int size, int selector) {
    if (!mac)
        return -1;
    *mac = '\0';
    if (size < mac_size)
        return -1;
    if (const auto dev = slot_device(selector);
        dev && (selector <= NIC_INDEX_LAN4 || is_slot_selector(selector))) {
        copy_text(mac, size, recorded_mac.in(*dev).get());
        if (is_recorded(mac))
            return 0;
    }
    copy_text(mac, size, record_live_mac(selector));
    return 0;
}

int NIC_Set_HWADDR(int selector) {
    char mac[100];
    NIC_Get_Default_HWADDR(mac, sizeof mac, selector);
    if (!is_recorded(mac))
        record_live_mac(selector);
    return 0;
}

int NIC_Set_VHWADDR(const char *mac, int selector) {
    if (!mac || !is_mac_text(mac))
        return -1;
    if (selector != NIC_INDEX_WAN && selector != NIC_INDEX_WAN_SLOT && selector != NIC_INDEX_LAN1)
        return 0;
    const int slot = selector == NIC_INDEX_LAN1 ? NIC_INDEX_LAN1 : NIC_INDEX_WAN;
    return virtual_mac.in(slot_device(slot).value_or("")).set(mac) ? 0 : -1;
}

int NIC_Get_VHWADDR(char *mac, int size, int selector) {
    if (!mac || size < mac_size)
        return -1;
    if (selector == NIC_INDEX_WAN || selector == NIC_INDEX_LAN1)
        copy_text(mac, size, virtual_mac.in(virtual_mac_device(selector)).get());
    return 0;
}

int NIC_Enable_VHWADDR(int on, int selector) {
    return virtual_mac_enabled.in(virtual_mac_device(selector)).set(on) ? 0 : -1;
}

int NIC_Is_VHWADDR_Enabled(int selector) {
    return virtual_mac_enabled.in(virtual_mac_device(selector)).get();
}

int NIC_Parse_HWADDR(const char *mac, int n) {
    if (!mac || !*mac || n < 1)
        return 0;
    std::string_view field = mac;
    for (int colon = 1; colon < n; ++colon) {
        const size_t at = field.find(':');
        if (at == field.npos)
            return 0;
        field.remove_prefix(at + 1);
    }
    return str_to_dec(std::string{field}.c_str());
}

int str_to_dec(const char *field) {
    if (!field || !field[0] || !field[1] || field[0] == ':' || field[1] == ':')
        return 0;
    return 16 * hex_value(field[0]) + hex_value(field[1]);
}
