#pragma once

#include "core/keys/smb_conf.h"
#include "core/service.h"
#include "core/setting.h"
#include "support/text.h"

#include <ostra/platform/shares.h>

// The SMB configuration, which is only ever changed key by key.

namespace ostra {

inline constexpr Service samba_service{"smb.sh", HA_SERVICE_SMB};

/// Tells the remote-mount app that access lists were switched ("enable_acl", "disable_acl") or changed
/// ("reload").
inline void tell_remote_mount(const char *action) {
    Command{"/mnt/ext/opt/krellon/etc/init.d/remote_mount.sh", action}.run();
}

/// The folder of a share: `share_path.in(name).get()`.
inline constexpr Text share_path = keys::share_path.as_text();

/// The modules of a share's section: `vfs_objects.in(share)`.
inline constexpr Key vfs_objects{"", "vfs objects", smb_conf};

/// The factory's veto list, which the SMB and AFP servers fall back on: names between "/".
inline constexpr Text factory_veto_list{"global", "veto files", "", "/etc/default_config/veto_file.conf"};

/// A switch of the SMB configuration, stored as "yes" or "no" and on for "yes", "true", "on" or "1".
constexpr Switch smb_switch(ZString section, ZString key, Default default_state = Default::off) {
    return Switch{section, key, default_state, OnWhen::affirmative, smb_conf, yes_no};
}

/// No_Support_ACL, with the SMB configuration that the caller loaded once for many shares.
int no_acl_support(const char *name, const IniFile &smb);

/// True when the server is a member of an Active Directory domain, as its security type says.
bool is_ads_member();

/// False for NULL and for a text that would not stay on its line. To Samba a backslash at the end joins the
/// next line to it.
inline bool is_smb_value(ZString text) {
    return !text.is_null() && !has_line_break(text.view()) && !trim_right(text.view()).ends_with('\\');
}

/// A caller's text for the SMB configuration, which is refused unless it stays on its line.
inline bool set_smb_text(const Text &setting, ZString value) {
    return is_smb_value(value) && setting.set(value);
}

} // namespace ostra
