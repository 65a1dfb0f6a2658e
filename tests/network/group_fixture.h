#pragma once

#include <ostra/network.h>

#include "tests/rig/rig.h"

#include <cstdlib>
#include <cstring>

// What the tests of network groups lay out and look at.

/// A request for the whole network with the given bonds, numbered and indexed in order.
struct NetworkRequest {
    explicit NetworkRequest(std::initializer_list<std::pair<int, const char *>> bonds = {},
                            const char *gateway = "eth0")
        : conf{static_cast<NIC_NETWORK_CONF *>(
              std::calloc(1, sizeof(NIC_NETWORK_CONF) + 4 * sizeof(NIC_BOND_CONF)))} {
        conf->bond_count = static_cast<int>(bonds.size());
        std::strcpy(conf->default_gw_dev, gateway);
        int i = 0;
        for (const auto &[id, members] : bonds) {
            conf->bonds[i].bond_id = id;
            conf->bonds[i].mode = 4;
            conf->bonds[i].bond_index = i + 1;
            std::strcpy(conf->bonds[i++].members, members);
        }
    }
    ~NetworkRequest() { std::free(conf); }
    NetworkRequest(const NetworkRequest &) = delete;
    NetworkRequest &operator=(const NetworkRequest &) = delete;

    NIC_NETWORK_CONF *conf;
};

/// The devices of the groups, in order.
inline rig::Lines groups() {
    rig::Lines devices;
    for (int group = 0; group < NIC_Get_Total_Group_Num(); ++group) {
        char dev[17];
        NIC_Get_Dev_By_Group_Index(group, dev, sizeof dev);
        devices.emplace_back(dev);
    }
    return devices;
}

inline void static_address(const std::string &dev, const std::string &ip) {
    rig::set(dev, "Usage", "STATIC");
    rig::set(dev, "Use DHCP", "False");
    rig::set(dev, "IP Address", ip);
}
