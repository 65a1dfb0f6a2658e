#include <ostra/network/thunderbolt.h>

#include "core/ini_engine.h"
#include "network/nic.h"
#include "network/thunderbolt.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"

#include <cstdio>
#include <fmt/core.h>
#include <linux/ethtool.h>
#include <ostra/platform/thunderbolt.h>

using namespace ostra;
using namespace ostra::tbt;

namespace ostra::tbt {

namespace {

constexpr int lowest_mtu = 1500;
constexpr int mtu_limit = 65523;

} // namespace

bool is_interface_name(std::string_view name) {
    return net::is_device_name(name) && name != "." && !contains_any(name, ": \t\r\n");
}

bool is_port_number(int port) { return TBT_Support() == 1 && port >= 0 && port < TBT_Port_Count(); }

std::optional<std::string> port_name(int port) {
    char name[64];
    if (!is_port_number(port) || TBT_Get_TBTnet_C_Name_by_Index(port, name, sizeof name) < 0 ||
        !is_interface_name(name))
        return std::nullopt;
    return name;
}

std::optional<std::string> existing_port(int port) {
    auto name = port_name(port);
    return name && is_folder(net::sysfs_net(*name)) ? name : std::nullopt;
}

int do_command(const std::vector<std::string> &words) {
    const int status = Command{words}.run().wait_status();
    TBT_TRACE(TBT_TRACE_FLOW, "%s: %s, ret = %d\n", "do_command", join(words, " ").c_str(), status);
    return status;
}

int bring_up(const std::string &port, std::string_view bridge) {
    const int mtu = bridge_mtu.in(std::string{bridge}).get();
    if (mtu >= lowest_mtu && mtu < mtu_limit)
        return do_command({"/bin/ip", "link", "set", port, "mtu", std::to_string(mtu), "up"});
    return do_command({"/bin/ip", "link", "set", port, "up"});
}

} // namespace ostra::tbt

namespace {

constexpr char port_conf[] = "/etc/config/t2e_tbt.conf";
/// The ports that are assigned to bridges, as the engine's bitmap calls keep them.
constexpr Key port_bitmap{global, "port_bitmap", port_conf, Via::engine};
/// The bridge of a port, to be used `named(port_key(port))`.
constexpr Key port_bridge{global, "", port_conf, Via::engine};

std::string port_key(int port) { return fmt::format("tbt_net{}", port); }

/// The bridge that holds a port now.
std::optional<std::string> live_bridge_of(const std::string &port) {
    for (const std::string &name : list_folder("/sys/class/net/").value_or(std::vector<std::string>{}))
        if (exists(fmt::format("{}/brif/{}", net::sysfs_net(name), port)))
            return name;
    return std::nullopt;
}

enum class Asked { absent, no_socket, failed, answered };

/// Asks the driver of an existing port; errno tells why a query failed.
template <typename Query>
Asked ask_ethtool(int port, const char *function, Query &query) {
    const auto name = existing_port(port);
    if (!name)
        return Asked::absent;
    const Fd socket = net::interface_socket();
    if (!socket) {
        TBT_TRACE(TBT_TRACE_FLOW, "%s: socket open failed\n", function);
        return Asked::no_socket;
    }
    TBT_TRACE(TBT_TRACE_FLOW, "%s: ioctl for interface %s\n", function, name->c_str());
    return net::ethtool_request(socket.get(), *name, &query) ? Asked::answered : Asked::failed;
}

} // namespace

int TBT_Support() { return HAL_MB_Is_TBT_Support(); }
int TBT_Port_Count() { return HAL_MB_Get_TBT_Port_Count(); }

int TBT_Port_Get_Info(int port, TBT_PORT_INFO *info) {
    const auto name = port_name(port);
    if (!name || !info)
        return -1;
    *info = TBT_PORT_INFO{};
    copy_text(info->name, *name);
    std::sscanf(name->c_str(), "tbtnet%dp%d", &info->controller, &info->port);
    return 0;
}

int TBT_Get_TBTnet_Name_by_Index(int port, char *out, int size) {
    if (!is_port_number(port) || !out || size < 1)
        return -1;
    TBT_PORT_INFO info;
    if (TBT_Port_Get_Info(port, &info) != 0) {
        TBT_TRACE(TBT_TRACE_ERROR, "%s: TBT_Port_Get_Info failed for port %d\n", __func__, port);
        return -1;
    }
    copy_text(out, size, info.name);
    return 0;
}

int TBT_Get_TBTnet_Index_by_Name(const char *name) {
    if (!name)
        return -1;
    if (!std::string_view{name}.starts_with("tbtnet")) {
        TBT_TRACE(TBT_TRACE_ERROR, "%s: name %s prefix does not match\n", __func__, name);
        return -1;
    }
    int port = -1;
    return TBT_Get_TBTnet_C_Index_by_Name(name, &port) >= 0 && port >= 0 && port < TBT_Port_Count() ? port
                                                                                                    : -1;
}

int TBT_Port_Get_Link_Speed(int port, char *out, int size) {
    if (!is_port_number(port) || !out || size < 1)
        return -1;
    TBT_TRACE(TBT_TRACE_FLOW, "%s: got called port_id = %d\n", __func__, port);
    ethtool_cmd query{.cmd = ETHTOOL_GSET};
    const Asked asked = ask_ethtool(port, __func__, query);
    if (asked == Asked::no_socket)
        return -1;
    constexpr unsigned ten_gigabits = 10000;
    const bool is_ten_gigabits = asked == Asked::answered && ethtool_cmd_speed(&query) == ten_gigabits;
    copy_text(out, size, is_ten_gigabits ? "10 Gbps" : "--");
    return 0;
}

int TBT_Port_Get_Status(int port) {
    if (!is_port_number(port))
        return -1;
    TBT_TRACE(TBT_TRACE_FLOW, "%s: got called port_id = %d\n", __func__, port);
    // Enclosures come before the link: statuses 2 and 3, or what the second kind reports.
    if (const int enclosure = SE_Is_Port_Attach_JBOD_ZTA(port); enclosure == 1 || enclosure == 2)
        return enclosure + 1;
    if (const int enclosure = SE_Is_Port_Attach_KJ_JBOD(port); enclosure > 0)
        return enclosure;
    ethtool_value query{.cmd = ETHTOOL_GLINK};
    switch (ask_ethtool(port, __func__, query)) {
    case Asked::absent:
        return 0;
    case Asked::no_socket:
        return -1;
    case Asked::failed:
        TBT_TRACE(TBT_TRACE_FLOW, "%s: ioctl failed, errno = %d\n", __func__, errno);
        return 0;
    case Asked::answered:
        break;
    }
    return query.data ? 1 : 0;
}

int TBT_Port_Up(int port) {
    if (!is_port_number(port))
        return -1;
    const auto interface = existing_port(port);
    if (!interface) {
        TBT_TRACE(TBT_TRACE_ERROR, "%s: get name error or port %d not exist\n", __func__, port);
        return 0;
    }
    return bring_up(*interface, first_bridge);
}

int TBT_Conf_Bridge_Add_Port_By_Name(const char *bridge_name, int port) {
    if (!is_port_number(port) || !is_interface_name(or_empty(bridge_name)))
        return -1;
    // Callers read the two results ORed: the bitmap gives 0 and the field 1 when written, a failure less than
    // 0.
    const int marked = Ini_Conf_Bitmap_Set_Bit(port_bitmap.file.c_str(), port_bitmap.section.c_str(),
                                               port_bitmap.name.c_str(), port);
    return marked | port_bridge.named(port_key(port)).store(bridge_name);
}

int TBT_Conf_Bridge_Remove_Port(int port) {
    if (!is_port_number(port))
        return -1;
    const int cleared = Ini_Conf_Bitmap_Reset_Bit(port_bitmap.file.c_str(), port_bitmap.section.c_str(),
                                                  port_bitmap.name.c_str(), port);
    return cleared | (port_bridge.named(port_key(port)).remove() ? 1 : -1);
}

int TBT_Conf_Get_Bridge_By_Port(int port, char *out, int size) {
    if (!is_port_number(port) || !out || size < 1)
        return -1;
    copy_text(out, size, net::engine_value(port_bridge.named(port_key(port))).value_or(first_bridge));
    return 0;
}

int TBT_Get_Bridge_By_Port(int port, char *out, int size) {
    if (!is_port_number(port) || !out || size < 1)
        return -1;
    const auto interface = existing_port(port);
    if (!interface)
        return -1;
    const auto bridge = live_bridge_of(*interface);
    if (!bridge)
        return 0;
    copy_text(out, size, *bridge);
    return 1;
}

int TBT_Conf_Reconfigure() {
    bool all_added = true;
    for (int port = 0; port < TBT_Port_Count(); ++port) {
        const auto interface = existing_port(port);
        if (!interface)
            continue;
        char stored[64], live[64];
        TBT_Conf_Get_Bridge_By_Port(port, stored, sizeof stored);
        bool in_bridge = TBT_Get_Bridge_By_Port(port, live, sizeof live) == 1;
        if (in_bridge && std::string_view{live} != stored) {
            TBT_TRACE(TBT_TRACE_FLOW, "%s: bridge not consistant, conf is %s, cur is %s\n", __func__, stored,
                      live);
            if (TBT_Bridge_Remove_Port_By_Name(live, port) == 0)
                in_bridge = false;
            else
                TBT_TRACE(TBT_TRACE_ERROR, "%s: remove port %d from br %s failed\n", __func__, port, live);
        }
        if (in_bridge)
            continue;
        if (TBT_Bridge_Add_Port_By_Name(stored, port) != 0) {
            TBT_TRACE(TBT_TRACE_ERROR, "%s: Add port %d to br %s failed\n", __func__, port, stored);
            all_added = false;
        }
    }
    return all_added ? 0 : -1;
}

int TBT_Port_Rename(const char *name, char *out, int size) {
    if (!name || !out || size < 1)
        return -1;
    constexpr int plain_port_count = 2;
    if (!tbtnet_config_enable() && TBT_Port_Count() <= plain_port_count && !contains(name, "_"))
        return 0;
    copy_text(out, size, name);
    return HAL_MB_TBT_Port_Rename(name, out, size);
}

int TBT_Port_Get_Generation(const char *name) {
    if (TBT_Support() != 1)
        return -1;
    int generation = 0;
    if (tbtnet_config_enable() && tbtnet_get_generation_by_ifname(name, &generation) == 0)
        return generation;
    return HAL_MB_TBT_Port_Get_HBA_Version(name);
}

int TBT_Port_Get_HBA_Version(const char *name) {
    return TBT_Support() == 1 ? HAL_MB_TBT_Port_Get_HBA_Version(name) : -1;
}

int TBT_Port_Get_NVM_Version(const char *name, char *buf, int size) {
    return TBT_Support() == 1 ? HAL_MB_TBT_Port_Get_NVM_Version(name, buf, size) : -1;
}
