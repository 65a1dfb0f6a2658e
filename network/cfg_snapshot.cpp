#include <ostra/network/network_reset.h>

#include "network/nic.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/replace_file.h"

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

std::string render_device_list(const std::vector<ListedDevice> &devices) {
    std::string text;
    for (const auto &[key, selector] : devices)
        text += fmt::format("{}={}\n", key, slot_device(selector).value_or(""));
    return text;
}

std::string render_snapshot(const NIC_INFO &info) {
    std::string text = fmt::format("DEV={}\n", field_text(info.dev));
    if (info.usage >= NIC_USAGE_OTHER && info.usage <= NIC_USAGE_PPTP)
        text += fmt::format("USAGE={}\n", usage_text(info.usage));
    return text + fmt::format("HWADDR={}\nIPADDR={}\nNETMASK={}\nGATEWAY={}\nBROADCAST={}\n",
                              field_text(info.hwaddr), field_text(info.ip), field_text(info.netmask),
                              field_text(info.gateway), field_text(info.broadcast));
}

void remove_old_snapshots() {
    for (const std::string &entry : list_folder(snapshot_folder).value_or(std::vector<std::string>{}))
        if (entry.starts_with("nic"))
            // An old snapshot that stays is only older; the new one is written beside it.
            (void)remove_tree(fmt::format("{}/{}", snapshot_folder, entry));
}

} // namespace

int NIC_Gen_Ifinfo() {
    remove_old_snapshots();
    const Layout layout = layout_of(NIC_Count_Interface(), NIC_Is_Bonding_Support());
    bool written = static_cast<bool>(replace_file(device_list, render_device_list(layout.devices)));
    int number = 0;
    for (const int selector : layout.files)
        written = nic_write_tmp(fmt::format("/tmp/nic{:02}.tmp", ++number).c_str(), selector) == 0 && written;
    return written ? 0 : -1;
}

int nic_write_tmp(const char *path, int selector) {
    if (!path)
        return -1;
    NIC_INFO info{};
    NIC_Get_Info_From_Ostra(&info, selector);
    return replace_file(path, render_snapshot(info)) ? 0 : -1;
}
