#include <ostra/network/link_state.h>

#include "core/ini_file.h"
#include "network/nic.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <cstdio>
#include <fmt/core.h>
#include <linux/ethtool.h>
#include <linux/mii.h>
#include <linux/sockios.h>
#include <ostra/network/dial_up.h>
#include <span>
#include <sys/ioctl.h>

using namespace ostra;
using namespace ostra::net;

static_assert(sizeof(WLAN_DATA) == 344);

namespace {

/// The device of a port's slot, to be used `named("Interface<n>")`; missing, it reads as no device.
constexpr Text port_slot = keys::interface_slot.as_text();

constexpr char wlan[] = "WLAN";
constexpr Text ssid{wlan, "SSID"};
constexpr Text channel{wlan, "Channel", "6"};
constexpr Text rts_threshold{wlan, "RTSThreshold", "2347"};
constexpr Text fragment_threshold{wlan, "FragmentThreshold", "2346"};
constexpr Text wep_encryption{wlan, "WEPEncyption", "0"};
constexpr Text wep_default_key_id{wlan, "WEPDefaultKeyID", "0"};
constexpr Secret wep_keys[] = {{wlan, "Key0"}, {wlan, "Key1"}, {wlan, "Key2"}, {wlan, "Key3"}};

/// Numbers of the WLAN settings keep this many digits.
constexpr int number_size = 8;
constexpr int mii_status_register = 1;
constexpr int mii_link_bit = 4;
constexpr int highest_sysfs_speed = 65535;

constexpr std::string_view no_address_yet[] = {"127.0.0.1", "", none_address};
constexpr std::string_view no_address[] = {"127.0.0.1", "10.112.112.112", "", none_address};

bool is_one_of(std::string_view text, std::span<const std::string_view> texts) {
    return std::ranges::find(texts, text) != texts.end();
}

std::optional<int> port_of(int selector) {
    switch (selector) {
    case NIC_INDEX_WAN:
    case NIC_INDEX_LAN1:
    case NIC_INDEX_WAN_SLOT:
    case NIC_INDEX_LAN1_SLOT:
        return 0;
    case NIC_INDEX_LAN2:
    case NIC_INDEX_LAN2_SLOT:
        return 1;
    case NIC_INDEX_LAN3:
    case NIC_INDEX_LAN3_SLOT:
        return 2;
    default:
        return std::nullopt;
    }
}

/// The link bit of the PHY's status register; nothing when the driver does not answer MII requests.
std::optional<bool> mii_link(int socket, const std::string &dev) {
    ifreq request{};
    copy_text(request.ifr_name, dev);
    auto *mii = reinterpret_cast<mii_ioctl_data *>(&request.ifr_ifru);
    if (ioctl(socket, SIOCGMIIPHY, &request) < 0)
        return std::nullopt;
    mii->reg_num = mii_status_register;
    if (ioctl(socket, SIOCGMIIREG, &request) < 0)
        return std::nullopt;
    return (mii->val_out & mii_link_bit) != 0;
}

bool ethtool_link(int socket, const std::string &dev) {
    ethtool_value value{.cmd = ETHTOOL_GLINK, .data = 0};
    return ethtool_request(socket, dev, &value) && value.data != 0;
}

std::string number_text(int value) {
    char text[number_size] = "";
    Int2Str(value, text, sizeof text, 2);
    return text;
}

/// The numbers are kept as digits without a sign.
bool has_storable_numbers(const WLAN_DATA &data) {
    return std::ranges::all_of(std::initializer_list<int>{data.channel, data.rts_threshold,
                                                          data.fragment_threshold, data.wep_encryption,
                                                          data.wep_default_key_id},
                               [](int number) { return number >= 0; });
}

} // namespace

int eth_port_link(int selector) {
    const int port = port_of(selector).value_or(-1);
    const Fd socket = interface_socket();
    if (!socket) {
        std::perror("Cannot get control socket");
        return -1;
    }
    if (NIC_Count_Interface() <= port)
        return 0;
    // The slot is found as stored, [Network] "Interface<n>", whatever the letter case of its section.
    const std::string slot = fmt::format("Interface{}", port + 1);
    const std::string dev = port_slot.named(slot).get();
    if (!contains(dev, "eth") || !is_device_name(dev))
        return 0;
    if (const auto link = mii_link(socket.get(), dev))
        return *link;
    return ethtool_link(socket.get(), dev);
}

int NIC_Get_Status(int selector) {
    NIC_INFO configured{}, live{};
    NIC_Get_Info_From_Ostra(&configured, selector);
    NIC_Get_Info(&live, selector);
    const std::string_view address = field_text(live.ip);
    if (configured.usage == NIC_USAGE_DHCP && is_one_of(address, no_address_yet))
        return 2;
    const bool dialling = NIC_Get_PPPOE_Status() == 3;
    if (dialling || NIC_Get_PPTP_Status() == 13)
        return 2;
    return is_one_of(address, no_address) ? 3 : 1;
}

int NIC_Get_Interface_Type(const char *dev) {
    const std::string_view name = or_empty(dev);
    if (name == "eth0" || name == "eth1")
        return 1000;
    if (name != "eth2" && name != "eth3")
        return -1;
    if (exists("/tmp/option_10G"))
        return 10000;
    return exists("/tmp/option_1G") ? 1000 : 0;
}

int NIC_Get_Interface_Status(const char *dev, int *link) {
    store(link, 0);
    if (!dev || !is_device_name(dev))
        return 0;
    const std::string report = ethtool_report(dev);
    for (const std::string_view line : split_lines(report))
        if (contains(line, "Link detected"))
            store(link, contains(line, "yes"));
    int speed = ethtool_speed(report, {56000, 40000, 10000, 1000, 100});
    if (speed == 0) {
        const int sysfs = leading_int(read_first_line(sysfs_net(dev) + "/speed").value_or(""));
        if (sysfs > 0 && sysfs < highest_sysfs_speed)
            speed = sysfs;
    }
    return speed;
}

int Get_WLAN_Data(WLAN_DATA *data) {
    if (!data)
        return 0;
    data->enabled = Is_WLAN_Enabled();
    copy_text(data->ssid, ssid.get());
    data->channel = leading_int(channel.get());
    data->rts_threshold = leading_int(rts_threshold.get());
    data->fragment_threshold = leading_int(fragment_threshold.get());
    data->wep_encryption = leading_int(wep_encryption.get());
    data->wep_default_key_id = leading_int(wep_default_key_id.get());
    for (size_t i = 0; i < std::size(wep_keys); ++i)
        copy_text(data->keys[i], wep_keys[i].get());
    return 1;
}

int Set_WLAN_Data(WLAN_DATA *data) {
    if (!data || !has_storable_numbers(*data))
        return 0;
    IniFile loaded = IniFile::for_writing(main_config);
    wlan_enabled.set(loaded, data->enabled != 0);
    ssid.set(loaded, std::string{field_text(data->ssid)});
    channel.set(loaded, number_text(data->channel));
    for (const auto &[setting, field] : {std::pair{&rts_threshold, &data->rts_threshold},
                                         {&fragment_threshold, &data->fragment_threshold},
                                         {&wep_encryption, &data->wep_encryption},
                                         {&wep_default_key_id, &data->wep_default_key_id}}) {
        const std::string text = number_text(*field);
        setting->set(loaded, text);
        *field = leading_int(text);
    }
    for (size_t i = 0; i < std::size(wep_keys); ++i)
        wep_keys[i].set(loaded, std::string{field_text(data->keys[i])});
    return loaded && loaded.save();
}

int Int2Str(int value, char *out, int size, int base) {
    if (!out || size < 1)
        return 0;
    if (value < 0) {
        *out = '\0';
        return 0;
    }
    constexpr int radixes[] = {2, 8, 10, 16};
    if (base < 0 || base >= std::ssize(radixes)) {
        *out = '\0';
        return 1;
    }
    std::string digits;
    for (unsigned rest = static_cast<unsigned>(value); rest || digits.empty(); rest /= radixes[base])
        digits.insert(digits.begin(), "0123456789ABCDEF"[rest % radixes[base]]);
    copy_text(out, size, digits);
    return 1;
}
