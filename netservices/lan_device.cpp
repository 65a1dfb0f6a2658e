#include "netservices/lan_device.h"

#include <fmt/format.h>

namespace ostra {

std::optional<std::string> lan_device(int lan, int interfaces, int bonding, int mode) {
    if (mode == 0)
        return fmt::format("eth{}", lan);
    if (interfaces < 3)
        return "bond0";
    if (interfaces != 4)
        return std::nullopt;
    const bool low = lan <= 1;
    switch (bonding) {
    case 0:
        return low ? std::string{"bond0"} : fmt::format("eth{}", lan);
    case 1:
        return low ? fmt::format("eth{}", lan) : std::string{"bond1"};
    case 2:
        return low ? "bond0" : "bond1";
    case 3:
        return "bond0";
    default:
        return std::nullopt;
    }
}

} // namespace ostra
