#pragma once

#include <optional>
#include <string>
#include <string_view>

// The names that the target hands out: IQNs, the unit's suffix and LUN serials.

namespace ostra::iscsi {

/// The naming authority of IQNs, lowercased.
std::string naming_authority();
/// The model word of IQNs and whether it came from the model name, changed or not.
struct ModelWord {
    std::string word;
    enum Source { fallback, changed, unchanged } source;
};
ModelWord model_word();
/// "iqn.<authority>:<model>:iscsi.", the IQN prefix as it is generated.
std::string generated_iqn_prefix();
/// The stored IQN prefix, repaired when it is missing or holds a "+" or a blank, then filtered.
std::string target_iqn_prefix();
/// "." and the unit's suffix, lowercased; derived from the first LAN interface and stored when missing.
std::string unit_suffix();
/// The last six hexadecimal digits of the first LAN interface's MAC address, as the unit's suffix.
std::string mac_suffix();
/// The IQN of a target of this name, which is lowercased in place.
std::string build_target_iqn(std::string &name);
/// A new unit serial from "/sbin/uuidgen"; nothing when none can be had.
std::optional<std::string> new_unit_serial();

/// The NAA text of a serial in a naming mode (0 usual, 1 the maker's, 2 the older one), cut to 32 digits,
/// and the length that it had before.
struct Naa {
    std::string text;
    int length;
};
Naa naa_of(std::string_view serial, int mode);
/// The naming mode of a "NAANaming" value.
int naa_mode(std::string_view naming);

} // namespace ostra::iscsi
