/*
 * Answers questions about Thunderbolt ports and their network interfaces from one section of
 * facts. Ports count from 0, and is_port decides which numbers exist; without the support flag the
 * count is 0 and no port does. Calls that take an interface name first search for the port whose
 * port_name is equal, then read that port's facts.
 */
#include <ostra/platform/thunderbolt.h>

#include "platform/facts.h"
#include "support/c_api.h"
#include "support/text.h"

#include <fmt/core.h>
#include <optional>

using namespace ostra;
using namespace ostra::platform;

namespace {

constexpr std::string_view section = "Thunderbolt";

bool is_port(int port) { return HAL_MB_Is_TBT_Support() && port >= 0 && port < HAL_MB_Get_TBT_Port_Count(); }

// Each controller has two ports.
std::string port_name(int port) {
    // A fact can replace the built-in name; otherwise port 3 becomes "tbtnet1p1", from 3 / 2 = 1
    // and 3 % 2 = 1.
    return fact(section, fmt::format("Port {}", port), fmt::format("tbtnet{}p{}", port / 2, port % 2));
}

std::optional<int> port_named(std::string_view name) {
    // The scan ends at the first number that is no port, and the lowest port wins if two share a
    // name. The comparison minds case.
    for (int port = 0; is_port(port); ++port)
        if (port_name(port) == name)
            return port;
    return std::nullopt;
}

int port_fact(int port, std::string_view what) {
    // A number that is no port gives 0, which callers cannot tell from a fact of 0.
    return is_port(port) ? number_fact(section, fmt::format("Port {} {}", port, what)) : 0;
}

/// A fact of the port that an interface belongs to.
std::optional<std::string> interface_fact(const char *name, std::string_view what) {
    const auto port = name ? port_named(name) : std::nullopt;
    if (!port)
        return std::nullopt;
    const std::string value = fact(section, fmt::format("Port {} {}", *port, what));
    // An empty fact counts as missing, so callers can report failure instead of reading a number
    // from an empty text.
    return value.empty() ? std::nullopt : std::optional{value};
}

} // namespace

int HAL_MB_Is_TBT_Support() { return flag_fact(section, "Support"); }

int HAL_MB_Get_TBT_Port_Count() { return HAL_MB_Is_TBT_Support() ? number_fact(section, "Port Count") : 0; }

int TBT_Get_TBTnet_C_Name_by_Index(int port, char *buf, int size) {
    return is_port(port) && copy_whole_text(buf, size, port_name(port)) ? 0 : -1;
}

int TBT_Get_TBTnet_C_Index_by_Name(const char *name, int *port) {
    const auto found = name ? port_named(name) : std::nullopt;
    if (!found || !port)
        return -1;
    *port = *found;
    return 0;
}

int tbtnet_config_enable() { return flag_fact(section, "Config Enable"); }

int tbtnet_get_generation_by_ifname(const char *name, int *generation) {
    const auto value = interface_fact(name, "Generation");
    // The output is written only after both the value and the pointer are known to be there.
    if (!value || !generation)
        return -1;
    *generation = leading_int(*value);
    return 0;
}

int HAL_MB_TBT_Port_Get_HBA_Version(const char *name) {
    const auto value = interface_fact(name, "HBA Version");
    return value ? leading_int(*value) : -1;
}

int HAL_MB_TBT_Port_Get_NVM_Version(const char *name, char *buf, int size) {
    const auto value = interface_fact(name, "NVM Version");
    return value && copy_whole_text(buf, size, *value) ? 0 : -1;
}

int HAL_MB_TBT_Port_Rename(const char *name, char *out, int size) {
    const auto port = name ? port_named(name) : std::nullopt;
    if (!port)
        return -1;
    // Without a "Shown As" fact the port keeps the name that was passed in, and the call still
    // succeeds.
    const std::string shown = fact(section, fmt::format("Port {} Shown As", *port), name);
    return copy_whole_text(out, size, shown) ? 0 : -1;
}

int SE_Is_Port_Attach_JBOD_ZTA(int port) { return port_fact(port, "JBOD ZTA"); }
int SE_Is_Port_Attach_KJ_JBOD(int port) { return port_fact(port, "KJ JBOD"); }
