#pragma once

#include <optional>
#include <string>

namespace ostra {

/// The device that carries LAN number `lan` of `interfaces` physical ones under bonding layout `bonding`
/// (NIC_Get_Bonding_NICs) and LAN mode `mode` (NIC_Get_Lan_Mode_Ex); nothing for a layout that names none.
std::optional<std::string> lan_device(int lan, int interfaces, int bonding, int mode);

} // namespace ostra
