#include "network/render_snapshot.h"

#include <fmt/core.h>

namespace ostra::net {

std::string render_snapshot(const Snapshot &snapshot) {
    std::string text = fmt::format("DEV={}\n", snapshot.dev);
    if (!snapshot.usage.empty())
        text += fmt::format("USAGE={}\n", snapshot.usage);
    return text + fmt::format("HWADDR={}\nIPADDR={}\nNETMASK={}\nGATEWAY={}\nBROADCAST={}\n", snapshot.hwaddr,
                              snapshot.ip, snapshot.netmask, snapshot.gateway, snapshot.broadcast);
}

std::string render_device_list(const std::vector<std::pair<std::string, std::string>> &devices) {
    std::string text;
    for (const auto &[key, dev] : devices)
        text += fmt::format("{}={}\n", key, dev);
    return text;
}

} // namespace ostra::net
