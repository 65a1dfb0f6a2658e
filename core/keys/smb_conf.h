#pragma once

#include "core/setting.h"

#include <ostra/platform/shares.h>

// Keys of the SMB configuration that more than one area reads. Each site builds its setting from the key,
// with its own default and rule.
//
//     constexpr Text share_path = keys::share_path.as_text();    // share_path.in(name).get()

namespace ostra {

inline constexpr char smb_conf[] = OSTRA_SMB_CONFIG;
/// The same file under its other name, which some keys are read through.
inline constexpr char smb_conf_in_config[] = "/etc/config/smb.conf";

} // namespace ostra

namespace ostra::keys {

// [global]
inline constexpr Key smb_wins_support{"global", "wins support", smb_conf};

// A share's own section: `keys::share_path.in(share)`.
inline constexpr Key share_path{"", "path", smb_conf};

} // namespace ostra::keys
