#include <ostra/sharing/smb_keys.h>

#include "core/keys/main_conf.h"
#include "sharing/smb_conf.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <ostra/sharing/smb_service.h>

using namespace ostra;

const char *const name_resolve_order_str[3] = {"wins host bcast", "host wins bcast", "host bcast"};

namespace {

constexpr Switch wins_support = keys::smb_wins_support.as_switch(Default::off, OnWhen::is_yes, yes_no);
constexpr Text wins_server{"global", "wins server", "0.0.0.0", smb_conf};
constexpr Text resolve_order{"global", "name resolve order", "", smb_conf};
constexpr Text lanman_auth{"global", "lanman auth", "", smb_conf};
constexpr Text ntlm_auth{"global", "ntlm auth", "yes", smb_conf};
constexpr Text server_string{"global", "server string", "", smb_conf};
constexpr Text server_comment = keys::server_comment.as_text();
constexpr Text global_mangled_names{"global", "mangled names", "yes", smb_conf};
/// A share without a value of its own follows the server.
constexpr Text share_mangled_names{"", "mangled names", "null", smb_conf};
constexpr Text show_previous{"", "shadow:showprevious", "yes", smb_conf};
constexpr Number restrict_anonymous{"global", "restrict anonymous", 0, smb_conf};
constexpr Switch hide_unreadable = smb_switch("", "hide unreadable");
constexpr Switch share_enumeration = smb_switch("", "access based share enum");
constexpr Switch strict_sync = smb_switch("", "strict sync");
constexpr Switch multichannel = smb_switch("global", "server multi channel support");
constexpr Text multichannel_interfaces{"global", "interfaces", "", smb_conf};

constexpr Switch previous_versions{
    "Samba", "Windows Previous Version", Default::on, OnWhen::non_zero, main_config, one_zero};
constexpr Switch asynchronous_io{"Samba", "AIO", Default::off, OnWhen::is_true};
constexpr Switch follow_symlinks{"Samba", "Follow_Symlinks", Default::on, OnWhen::is_true};
constexpr Switch wide_links{"Samba", "Wide_Links", Default::on, OnWhen::is_true};
constexpr Text veto_enabled{"Samba", "Veto files enable", "TRUE"};
constexpr Text veto_list{"Samba", "Veto files list"};
constexpr Text multichannel_mode{"Samba", "server multi channel mode", "auto"};

constexpr char shared_folders[] = "/etc/config/nas_shared_folder.conf";
constexpr Switch individual{"", "individual", Default::off, OnWhen::boolean, shared_folders};

constexpr int most_restricted = 2;

void restart_dhcp_server() { init_script("dhcpd.sh", "restart"); }

bool is_section(const char *section) { return section && *section; }

/// The writer's result of the per-share switches: "yes" only for exactly 1.
int set_share_switch(const Switch &setting, const char *section, int on) {
    return is_section(section) && setting.in(section).set(on == 1);
}

} // namespace

int Get_Samba3_WINS_Srv(int *on) {
    store(on, wins_support.get());
    return 0;
}

int Set_Samba3_WINS_Srv(int on) {
    if (!wins_support.set(on))
        return -EIO;
    if (on) {
        wins_server.remove();
        restart_dhcp_server();
    }
    return 0;
}

int Get_Samba3_WINS(int *use, char *server) {
    int is_server = 0;
    Get_Samba3_WINS_Srv(&is_server);
    if (server)
        copy_text(server, 16, wins_server.get());
    store(use, !is_server && wins_server.find().has_value());
    return 0;
}

int Set_Samba3_WINS(int on, const char *server) {
    if (!on)
        return zero_or_eio(wins_server.remove());
    if (!is_smb_value(server))
        return -EINVAL;
    if (!wins_support.set(false) || !wins_server.set(server))
        return -EIO;
    restart_dhcp_server();
    return 0;
}

int Get_Samba3_Name_Resolve_Order() {
    const std::string order = resolve_order.get();
    for (const int row : {1, 2})
        if (equals_ignoring_case(order, name_resolve_order_str[row]))
            return row;
    return 0;
}

int Set_Samba3_Name_Resolve_Order(int order) {
    if (order < 0 || order > 2)
        return -ENOENT;
    return zero_or_eio(resolve_order.set(name_resolve_order_str[order]));
}

int Is_Samba3_NTLMv2_Only() { return !equals_ignoring_case(ntlm_auth.get(), "yes"); }

int Enable_Samba3_NTLMv2_Only(int on) {
    return zero_or_eio(lanman_auth.set("no") && ntlm_auth.set(on ? "no" : "yes"));
}

int Get_Samba3_Description(char *buf) {
    if (!buf)
        return -EINVAL;
    return copy_text(buf, 257, server_string.get());
}

int Set_Samba3_Description(const char *text) {
    if (!is_smb_value(text))
        return -EINVAL;
    const bool comment_kept = server_comment.set(text);
    if (!server_string.set(text) || !comment_kept)
        return -EIO;
    return init_script(samba_service.script, "nmbd_reload_force").wait_status();
}

int Get_Samba_global_mangled_names() { return equals_ignoring_case(global_mangled_names.get(), "yes"); }

int Get_Samba_section_mangled_names(const char *section) {
    if (!is_section(section))
        return Get_Samba_global_mangled_names();
    const std::string own = share_mangled_names.in(section).get();
    return equals_ignoring_case(own, "null") ? Get_Samba_global_mangled_names()
                                             : equals_ignoring_case(own, "yes");
}

int Get_Samba_section_show_previous_versions(const char *section) {
    if (!is_section(section))
        return 0;
    const std::string shown = show_previous.in(section).get();
    return equals_ignoring_case(shown, "yes") || equals_ignoring_case(shown, "true");
}

int Get_Samba_windows_previous_versions_mode() { return previous_versions.get(); }
int Set_Samba_windows_previous_versions_mode(int on) { return zero_or_eio(previous_versions.set(on)); }

int Get_Asynchronous_IO_Srv(int *on) {
    store(on, asynchronous_io.get());
    return 0;
}
int Set_Asynchronous_IO_Srv(int on) { return zero_or_eio(asynchronous_io.set(on)); }

int Get_Follow_Symlinks() { return follow_symlinks.get(); }
int Set_Follow_Symlinks(int on) { return zero_or_eio(follow_symlinks.set(on)); }
int Get_Wide_Links() { return wide_links.get(); }
int Set_Wide_Links(int on) { return zero_or_eio(wide_links.set(on)); }

int Get_Samba_Veto_Files_Enable() {
    const std::string value = veto_enabled.get();
    return !equals_ignoring_case(value, "false") && !equals_ignoring_case(value, "no");
}
int Set_Samba_Veto_Files_Enable(int on) { return zero_or_eio(veto_enabled.set(on ? "TRUE" : "FALSE")); }

int Get_Samba_Veto_Files_List(char *buf, int size) {
    if (!buf || size <= 0)
        return -EINTR;
    const std::optional<std::string> list = veto_list.find();
    copy_text(buf, size, list ? *list : factory_veto_list.get());
    return 0;
}

int Set_Samba_Veto_Files_List(const char *list) { return zero_or_eio(veto_list.set(list ? list : "")); }

int Get_Restrict_Anonymous() {
    const int level = restrict_anonymous.get();
    return level >= 0 && level <= most_restricted ? level : -ENOENT;
}

int Set_Restrict_Anonymous(int level) {
    if (level < 0 || level > most_restricted)
        return -ENOENT;
    return zero_or_eio(restrict_anonymous.set(level));
}

int Get_Samba_hide_unreadable(const char *section) {
    return is_section(section) && hide_unreadable.in(section).get();
}
int Get_Samba_Share_Enumeration(const char *section) {
    return is_section(section) && share_enumeration.in(section).get();
}
int Get_Samba_Share_Strict_Sync(const char *section) {
    return is_section(section) && strict_sync.in(section).get();
}

int Set_Samba_hide_unreadable(const char *section, int on) {
    return set_share_switch(hide_unreadable, section, on);
}
int Set_Samba_Share_Strict_Sync(const char *section, int on) {
    return set_share_switch(strict_sync, section, on);
}

int Set_Samba_Share_Enumeration(const char *section, int on) {
    const int written = set_share_switch(share_enumeration, section, on);
    if (on != 1)
        return written;
    return written ? Set_Restrict_Anonymous(most_restricted) : -EIO;
}

int Get_Shared_Folder_Individual_setting(const char *share) {
    return is_section(share) && individual.in(share).get();
}

int Set_Shared_Folder_Individual_setting(const char *share, int on) {
    if (!is_section(share))
        return 0;
    // What a share of that name that no longer exists left behind does not carry over.
    if (!share_path.in(share).find())
        Conf_Remove_Section(shared_folders, share);
    if (!exists(shared_folders))
        // The write below makes the file when it is missing, and reports its own failure.
        (void)touch(shared_folders);
    return individual.in(share).set(on);
}

int Get_Samba_Server_Multichannel_Enable() { return multichannel.get(); }
int Set_Samba_Server_Multichannel_Enable(int on) { return multichannel.set(on == 1); }

int Get_Samba_Server_Multichannel_Mode() {
    const std::string mode = multichannel_mode.get();
    return equals_ignoring_case(mode, "manual") || mode == "1";
}

int Set_Samba_Server_Multichannel_Mode(int manual) {
    return multichannel_mode.set(manual ? "manual" : "auto");
}

int Get_Samba_Server_Multichannel_Interface_List(char *buf, int size) {
    if (!buf || size <= 0)
        return 1;
    copy_text(buf, size, multichannel_interfaces.get());
    return 0;
}

void Set_Samba_Server_Multichannel_Interface_List(const char *list, int clear) {
    if (clear)
        multichannel_interfaces.remove();
    else if (list)
        set_smb_text(multichannel_interfaces, list);
}
