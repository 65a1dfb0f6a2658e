#include <ostra/sharing/smb_features.h>

#include "core/events.h"
#include "core/keys/main_conf.h"
#include "core/platform_list.h"
#include "sharing/smb_conf.h"
#include "support/c_api.h"
#include "support/file.h"

#include <ostra/platform/volumes.h>
#include <ostra/sharing/afp.h>
#include <ostra/sharing/ftp_service.h>
#include <ostra/sharing/smb_service.h>

using namespace ostra;

namespace {

/// The modules of a section, in a file that a caller names.
constexpr Text vfs_modules = vfs_objects.as_text();
constexpr char acl_module[] = "acl_xattr";

constexpr Switch win_acl{"Samba", "Win ACL", Default::off, OnWhen::not_false};
constexpr Text factory_ksmbd{"Samba", "ksmbd", "", "/etc/default_config/Ostra.conf"};
constexpr Text ksmbd{"Samba", "ksmbd"};
constexpr Switch home_link{"Samba", "HomeLink", Default::off, OnWhen::not_false};
constexpr Number zweb_enabled = keys::zweb_enable.as_number(0);
constexpr Number zweb_webdav = keys::zweb_webdav.as_number(0);
constexpr Number zweb_user_permission = keys::zweb_user_permission.as_number(0);
constexpr Number share_type{"", "z type", 0, smb_conf};
constexpr Text smb_encrypt{"", "smb encrypt", "disabled", smb_conf};

constexpr char home_flag[] = "/var/zfunc/home.enable";
/// Shares of this type follow the Windows access-list switch.
constexpr int follows_win_acl = 1;
constexpr int smb_restart_failed = -10;

Text vfs_setting(const char *section, const char *file) { return vfs_modules.in(section).in_file(file); }

bool are_texts(const char *section, const char *module, const char *file) {
    return section && module && file;
}

std::vector<std::string> share_names() {
    std::vector<std::string> shares;
    for (const NAS_SHARE_NAME &share : platform_list(Get_NAS_Share_List_Ex_V2, 0, 0))
        if (const std::string_view name = field_text(share.name); !name.empty())
            shares.emplace_back(name);
    return shares;
}

void send_home_notice(int number) {
    send_notice_from(unnamed_computer, A015_list[number], A015_list[1].name);
}

void set_home_flag(bool on) {
    // The flag only speeds up the login scripts, which read the setting when it is missing or stale.
    if (on)
        (void)touch(home_flag);
    else
        (void)remove_file(home_flag);
}

/// Truncated as the network service tool has always received them.
std::string field(std::string_view name, std::string_view value, size_t longest) {
    return std::string{name}.append(value).substr(0, longest);
}

} // namespace

int is_vfs_object_set(const char *section, const char *module, const char *file) {
    if (!are_texts(section, module, file))
        return 0;
    const std::string modules = vfs_setting(section, file).get();
    for (const std::string_view word : split_words(modules))
        if (equals_ignoring_case(word, module))
            return 1;
    return 0;
}

int add_vfs_object(const char *section, const char *module, const char *file) {
    if (!are_texts(section, module, file) || !is_smb_value(module) || contains_any(module, blanks))
        return 0;
    if (is_vfs_object_set(section, module, file))
        return 1;
    return vfs_setting(section, file).set(vfs_setting(section, file).get() + " " + module);
}

int remove_vfs_object(const char *section, const char *module, const char *file) {
    if (!are_texts(section, module, file))
        return 0;
    const std::string modules = vfs_setting(section, file).get();
    std::vector<std::string_view> kept;
    bool cut = false;
    for (const std::string_view word : split_words(modules)) {
        if (equals_ignoring_case(word, module))
            cut = true;
        else
            kept.push_back(word);
    }
    if (!kept.empty())
        return vfs_setting(section, file).set(join(kept, " "));
    vfs_setting(section, file).remove();
    return cut;
}

int Is_Win_ACL_Supported() {
    return exists("/usr/local/samba/lib/acl_xattr.so") || exists("/usr/local/samba/lib/acl_xattr.so.disable");
}

int Is_Win_ACL_Enabled() { return win_acl.get(); }

int Enable_Win_ACL(int on) {
    const auto change = on ? add_vfs_object : remove_vfs_object;
    const bool changed = change("global", acl_module, smb_conf) != 0;
    tell_remote_mount(on ? "enable_acl" : "disable_acl");
    // Only the adding can fail the call: a module that was not there is as good as removed.
    if (!win_acl.set(on) || (on && !changed))
        return -EIO;
    for (const std::string &share : share_names())
        if (share_type.in(share).get() == follows_win_acl)
            change(share.c_str(), acl_module, smb_conf);
    tell_remote_mount("reload");
    return 0;
}

// The factory's choice holds until the unit has one of its own.
int Is_Ksmbd() { return !equals_ignoring_case(ksmbd.find().value_or(factory_ksmbd.get()), "FALSE"); }

int Enable_Ksmbd(int on) {
    if (on) {
        for (const std::string &share : share_names()) {
            if (equals_ignoring_case(smb_encrypt.in(share).get(), "mandatory") &&
                !smb_encrypt.in(share).set("disabled"))
                return -EIO;
        }
    }
    if (!ksmbd.set(on ? "TRUE" : "FALSE"))
        return -EIO;
    send_notice(A022_list[on ? 75 : 76], "Win/Mac/NFS/WebDAV");
    return 0;
}

int Is_Home_Folder_Enabled() { return home_link.get(); }
int Is_Home_Folder_Flag_Enabled() { return exists(home_flag); }

int Enable_Home_Folder(int on, const char *path) {
    const bool written = home_link.set(on);
    set_home_flag(on);
    int result = -1;
    if (!written) {
        send_home_notice(on ? 14 : 15);
    } else if (!path) {
        result = -EINVAL;
    } else {
        result = Create_Home_Share_by_Path(path);
        if (result == 0)
            NAS_Set_Folder_Tiering_Attr("homes", on ? 2 : 3);
        if (result == 0 || result == -6 || result == -7) {
            if (!restart_samba()) {
                result = smb_restart_failed;
                send_home_notice(16);
            }
            Restart_Ftp();
            Reconfig_AFP();
            if (zweb_enabled.get() && zweb_webdav.get() && zweb_user_permission.get())
                init_script("Zthttpd.sh", "restart");
        }
    }
    if (result != 0) {
        home_link.set(false);
        set_home_flag(false);
    }
    return result;
}

int Disable_Home_Folder() {
    if (!Is_Home_Folder_Enabled())
        return 0;
    const bool written = home_link.set(false);
    NAS_Set_Folder_Tiering_Attr("homes", 3);
    send_home_notice(2);
    return written;
}

int Enable_Specified_DNS(int on, const char *dns1, const char *dns2, const char *dns3, const char *domain,
                         int strict) {
    if (!dns1 || !dns2 || !dns3 || !domain || (on != 0 && on != 1) || (strict != 0 && strict != 1))
        return -1;
    constexpr size_t longest_field = 63, longest_domain = 255;
    Command tool{"/usr/local/sbin/zvsh", "NetworkService.api.setup_fixed_dns"};
    if (on)
        tool.add({"enable=1", field("dns1=", dns1, longest_field), field("dns2=", dns2, longest_field),
                  field("dns3=", dns3, longest_field), field("domain_name=", domain, longest_domain),
                  field("strict_order=", std::to_string(strict), longest_field)});
    else
        tool.add("enable=0");
    const std::string answer = tool.capture().first_line().substr(0, 255);
    return contains(answer, "success") ? 0 : -1;
}
