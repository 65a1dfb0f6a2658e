#pragma once

#include "core/setting.h"
#include "support/text.h"

#include <ostra/platform/shares.h>

// The SMB configuration, which is only ever changed key by key.

namespace ostra {

inline constexpr char smb_conf[] = OSTRA_SMB_CONFIG;

/// The folder of a share: `share_path.in(name).get()`.
inline constexpr Text share_path{"", "path", "", smb_conf};

/// False for NULL and for a text that would not stay on its line. To Samba a backslash at the end joins the
/// next line to it.
inline bool is_smb_value(ZString text) {
    return !text.is_null() && !has_line_break(text.view()) && !trim_right(text.view()).ends_with('\\');
}

} // namespace ostra
