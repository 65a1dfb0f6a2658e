#include <ostra/network/network_reset.h>

#include "network/nic.h"
#include "network/render_snapshot.h"
#include "support/c_api.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/path.h"
#include "support/replace_file.h"

#include <fcntl.h>
#include <fmt/core.h>

using namespace ostra;
using namespace ostra::net;

namespace {

constexpr char snapshot_folder[] = "/tmp";
constexpr char device_list[] = "/tmp/nic.dev";

/// A line of the device list: its key and the selector of the slot that it names.
struct ListedDevice {
    const char *key;
    int selector;
};

/// What the snapshots describe: the device list, and the selector of each numbered file.
struct Layout {
    std::vector<ListedDevice> devices;
    std::vector<int> files;
};

/// The snapshots of the number of ports and the bonding switch; nothing for other layouts.
Layout layout_of(int ports, bool bonding) {
    if (ports == 1)
        return {{{"LAN01", NIC_INDEX_LAN1}}, {NIC_INDEX_LAN1}};
    if (ports == 3 && bonding)
        return {{{"LAN01", NIC_INDEX_LAN1}, {"LAN02", NIC_INDEX_LAN2}, {"LAN03", NIC_INDEX_LAN3}},
                {NIC_INDEX_LAN1, NIC_INDEX_LAN2, NIC_INDEX_LAN3}};
    if (ports == 2 && bonding)
        return {{{"LAN01", NIC_INDEX_LAN1}, {"LAN02", NIC_INDEX_LAN2}}, {NIC_INDEX_LAN1, NIC_INDEX_LAN2}};
    if (ports == 2)
        return {{{"LAN01", NIC_INDEX_LAN1}, {"WAN", NIC_INDEX_WAN}}, {NIC_INDEX_WAN, NIC_INDEX_LAN1}};
    return {};
}

/// Each listed key with the configured device of its slot.
std::vector<std::pair<std::string, std::string>> gather_devices(const std::vector<ListedDevice> &devices) {
    std::vector<std::pair<std::string, std::string>> listed;
    listed.reserve(devices.size());
    for (const auto &[key, selector] : devices)
        listed.emplace_back(key, slot_device(selector).value_or(""));
    return listed;
}

Snapshot gather_snapshot(int selector) {
    NIC_INFO info{};
    NIC_Get_Info_From_Ostra(&info, selector);
    const bool named = info.usage >= NIC_USAGE_OTHER && info.usage <= NIC_USAGE_PPTP;
    return {.dev = std::string{field_text(info.dev)},
            .usage = named ? std::string{usage_text(info.usage)} : std::string{},
            .hwaddr = std::string{field_text(info.hwaddr)},
            .ip = std::string{field_text(info.ip)},
            .netmask = std::string{field_text(info.netmask)},
            .gateway = std::string{field_text(info.gateway)},
            .broadcast = std::string{field_text(info.broadcast)}};
}

void remove_old_snapshots() {
    for (const std::string &entry : list_folder(snapshot_folder).value_or(std::vector<std::string>{}))
        if (entry.starts_with("nic"))
            // An old snapshot that stays is only older; the new one is written beside it.
            (void)remove_tree(fmt::format("{}/{}", snapshot_folder, entry));
}

} // namespace

// Any account may put a link at the snapshots' names in /tmp, also after the old ones are cleared: each
// replaces a link of its name instead of writing through it.
int NIC_Gen_Ifinfo() {
    remove_old_snapshots();
    const Layout layout = layout_of(NIC_Count_Interface(), NIC_Is_Bonding_Support());
    const Fd folder = open_fd(snapshot_folder, O_RDONLY | O_DIRECTORY);
    if (!folder)
        return -1;
    bool written = static_cast<bool>(replace_file_at(folder.get(), std::string{base_name(device_list)},
                                                     render_device_list(gather_devices(layout.devices))));
    int number = 0;
    for (const int selector : layout.files)
        written = replace_file_at(folder.get(), fmt::format("nic{:02}.tmp", ++number),
                                  render_snapshot(gather_snapshot(selector))) &&
                  written;
    return written ? 0 : -1;
}

int nic_write_tmp(const char *path, int selector) {
    if (!path)
        return -1;
    return replace_file(path, render_snapshot(gather_snapshot(selector))) ? 0 : -1;
}
