#include <ostra/sharing/share_options.h>

#include "core/file_edit.h"
#include "core/keys/main_conf.h"
#include "core/platform_list.h"
#include "sharing/smb_conf.h"
#include "support/c_api.h"
#include "support/file.h"

#include <ostra/notify/event_log.h>
#include <ostra/platform/log.h>
#include <ostra/platform/volumes.h>
#include <ostra/sharing/afp.h>
#include <ostra/sharing/smb_service.h>
#include <sys/stat.h>

using namespace ostra;

static_assert(sizeof(VETO_FILE) == 257);
static_assert(offsetof(VOLUME_SHARE_INFO, path) == 65 && offsetof(VOLUME_SHARE_INFO, value) == 328);

namespace {

constexpr Switch acl_enabled{"System", "ACL Enable", Default::off, OnWhen::not_false};
constexpr Switch abe_enabled{"System", "ABE Enable", Default::off, OnWhen::not_false};
constexpr Number init_acl{"System", "Init ACL"};
constexpr Switch remove_everyone = smb_switch("global", "remove everyone");
constexpr Text hosts_allow{"", "hosts allow", "", smb_conf};

constexpr Switch splice_enabled{"MISC", "Splice", Default::on, OnWhen::boolean};
constexpr Switch afp_splice = keys::afp_use_splice.as_switch(Default::on, OnWhen::boolean);
constexpr Number samba_splice{"Samba", "SPLICE"};
constexpr Number sync_splice{"", "Splice", 0, "/etc/config/zeesync/zeesyncd.conf"};
constexpr Number sync_job_splice{"Job0", "Splice", 0, "/etc/config/zeesync/zeesyncjobdef.conf"};

constexpr char usb_settings[] = "/etc/config/usb_share_setting";
constexpr Text usb_fruit{"Samba", "usb fruit", "YES"};
constexpr Text share_vfs_objects = vfs_objects.as_text();
constexpr Text share_nt_acl_support{"", "nt acl support", "", smb_conf};
constexpr Text share_receivefile{"", "z use receivefile", "", smb_conf};

struct UsbKey {
    const char *name;
    const char *fallback;
};
/// In the order in which they are saved.
constexpr UsbKey usb_keys[] = {
    {"invalid users", "guest"},
    {"read list", ""},
    {"write list", "admin,@administrators"},
    {"valid users", "root,admin,@administrators"},
    {"hosts allow", ""},
    {"browsable", "yes"},
    {"oplocks", "no"},
    {"ftp write only", "no"},
    {"mangled names", "no"},
    {"zobox", "no"},
};
/// The order in which they are restored; "zobox" comes last, after the keys that are set outright.
constexpr const char *restored_usb_keys[] = {"invalid users", "write list",     "read list",
                                             "valid users",   "hosts allow",    "browsable",
                                             "oplocks",       "ftp write only", "mangled names"};

const UsbKey &usb_key(std::string_view name) {
    for (const UsbKey &key : usb_keys)
        if (key.name == name)
            return key;
    return usb_keys[0];
}

Text saved_usb_key(const UsbKey &key, ZString share) {
    return Text{share, key.name, key.fallback, usb_settings};
}
Text smb_usb_key(const UsbKey &key, ZString share) { return Text{share, key.name, key.fallback, smb_conf}; }

void run_discarding(std::initializer_list<Argument> words) { Command{words}.run(); }
void update_flash_config() { init_script("init_disk.sh", "update_flash_config"); }

/// The server is told to drop whole lines of its configuration, always as a complete new copy.
void remove_smb_lines(std::string_view holding) {
    // The switch that asked for it is stored already, and its callers report that; the lines go at the next
    // change.
    (void)remove_lines(smb_conf_in_config, [&](std::string_view line) { return contains(line, holding); });
}

void refresh_file_services() {
    Refresh_Samba();
    Reconfig_AFP();
}

void disable_acl() {
    remove_everyone.set(false);
    write_log("[Advanced Folder Permissions] Disabling Advanced Folder Permissions.", LOG_EVENT_INFORMATION);
    remove_smb_lines("admin users =");
    remove_smb_lines("admin only =");
    update_flash_config();
    tell_remote_mount("disable_acl");
    __restore_default_permission();
    write_log("[Advanced Folder Permissions] Advanced Folder Permissions disabled.", LOG_EVENT_INFORMATION);
}

void enable_acl(const char *first, const char *second) {
    remove_everyone.set(true);
    init_acl.set(1);
    tell_remote_mount("enable_acl");
    if (first && second)
        run_discarding({"/sbin/init_acl", first, second});
    else
        run_discarding({"/sbin/init_acl"});
}

// A missing list reads as one blank, which callers have always found as a name of the list.
std::vector<std::string> factory_veto_files() {
    const std::string list = factory_veto_list.find().value_or(" ");
    std::vector<std::string> names;
    for (const std::string_view name : split_words(list, "/"))
        names.emplace_back(name);
    return names;
}

/// Shares named like this are on removable disks, whatever their folder.
bool is_removable_share(std::string_view share) {
    return share.starts_with("USBDisk") || share.starts_with("eSATADisk");
}

} // namespace

int Is_ACL_Enabled() { return acl_enabled.get(); }
int Is_ABE_Enabled() { return abe_enabled.get(); }

int Enable_ACL(int on, const char *first, const char *second) {
    const int before = Is_ACL_Enabled();
    if (!acl_enabled.set(on))
        return -EIO;
    if (before == on)
        return 0;
    Remount_All_Volume_Without_Stop();
    NAS_Snapshot_ReMount_All(on);
    if (on == 0)
        disable_acl();
    else if (on == 1)
        enable_acl(first, second);
    refresh_file_services();
    tell_remote_mount("reload");
    return 0;
}

int Enable_ABE(int on) {
    const int before = Is_ABE_Enabled();
    if (!abe_enabled.set(on))
        return -EIO;
    if (before && !on) {
        remove_smb_lines("hosts allow =");
        update_flash_config();
        refresh_file_services();
    }
    return 0;
}

int Is_RichACL_Enabled() { return 0; }
int Is_RichACL_Mode(const char *) { return 0; }

int ACL_Init_Root_Share(const char *path) {
    if (!path)
        return 0;
    if (const auto info = link_info(path))
        chmod(path, (info->st_mode & 07777) | 0777);
    return 0;
}

int ostra::no_acl_support(const char *name, const IniFile &smb) {
    if (!name)
        return 1;
    std::string share{name};
    if (share.starts_with('/')) {
        const auto components = split_words(name, "/");
        share = components.empty() ? "" : std::string{components.front()};
    }
    if (Is_MTP_Share(share.c_str()))
        return 1;
    if (Is_CM_Share(share.c_str()))
        return 0;
    const std::string section = share == "home" || share == "Zeesync" ? "homes" : share;
    const std::string path = share_path.in(section).find(smb).value_or("none");
    const bool supports = !is_removable_share(share) && !path.starts_with("/share/external") &&
                          !is_mount_point_share(name) && path.starts_with("/share/");
    return !supports;
}

int No_Support_ACL(const char *name) { return no_acl_support(name, IniFile{smb_conf}); }

int __restore_default_permission() {
    NAS_SHARE_NAME *first = nullptr;
    int count = 0;
    const bool listed = Get_NAS_Share_List_V2(&first, 0, 0, 0, &count) == 0;
    const PlatformList<NAS_SHARE_NAME> names{first, listed ? count : 0};
    for (const NAS_SHARE_NAME &name : names) {
        const std::string share{field_text(name.name)};
        if (No_Support_ACL(share.c_str()) != 1)
            run_discarding({"/sbin/set_volume_mode", share});
    }
    return 0;
}

int Get_Samba3_Hosts_Allow(const char *section, char *buf, int size) {
    // Without a section there is no restriction to give: the caller still gets a text.
    copy_text(buf, size, section && *section ? hosts_allow.in(section).get() : std::string{});
    return 0;
}

int Set_Samba3_Hosts_Allow(const char *section, const char *hosts) {
    if (!section || !*section || !set_smb_text(hosts_allow.in(section), hosts))
        return -EIO;
    refresh_file_services();
    return 0;
}

int Sys_Get_Veto_Files(VETO_FILE **array) {
    const int count = hand_over_names(factory_veto_files(), array);
    return count < 0 ? 0 : count;
}

int Sys_Veto_File(const char *name) {
    VETO_FILE *array = nullptr;
    const int count = Sys_Get_Veto_Files(&array);
    const int found = Sys_Veto_File_From_Str(name, count, array);
    std::free(array);
    return found;
}

int Sys_Veto_File_From_Str(const char *name, int count, const VETO_FILE *array) {
    if (!name || !array)
        return 0;
    for (int i = 0; i < count; ++i)
        if (field_text(array[i].name) == name)
            return 1;
    return 0;
}

int Is_Splice_Enabled() { return splice_enabled.get(); }

int Enable_Splice(int on) {
    const bool value = on != 0;
    // The call has always succeeded: the services are restarted with whatever could be stored.
    IniFile main = IniFile::for_writing(main_config);
    splice_enabled.set(main, value);
    afp_splice.set(main, value);
    samba_splice.set(main, value);
    (void)(main && main.save());
    sync_splice.set(value);
    sync_job_splice.set(value);
    Restart_Samba();
    init_script("zeesyncman.sh", "restart");
    Restart_Appletalk();
    return 0;
}

int save_usb_setting(const char *share) {
    if (!share || !*share)
        return 0;
    const IniFile smb{smb_conf};
    IniFile saved = IniFile::for_writing(usb_settings);
    for (const UsbKey &key : usb_keys)
        saved_usb_key(key, share).set(saved, smb_usb_key(key, share).get(smb));
    return saved && saved.save();
}

int restore_usb_setting(const char *share) {
    if (!share || !*share)
        return 0;
    const IniFile saved{usb_settings};
    IniFile smb = IniFile::for_writing(smb_conf);
    // A saved value that would not stay on its line is left out, and its key keeps what it holds.
    const auto restore = [&](const UsbKey &key, const std::string &value) {
        const bool fits = is_smb_value(value);
        if (fits)
            smb_usb_key(key, share).set(smb, value);
        return fits;
    };
    for (const char *name : restored_usb_keys) {
        const UsbKey &key = usb_key(name);
        std::string value = saved_usb_key(key, share).get(saved);
        if (value.empty() && key.name == std::string_view{"valid users"})
            value = "root,admin";
        if (!value.empty() || key.name != std::string_view{"hosts allow"})
            restore(key, value);
    }
    share_vfs_objects.in(share).set(smb, equals_ignoring_case(usb_fruit.get(), "NO") ? " " : "fruit");
    share_nt_acl_support.in(share).set(smb, "no");
    share_receivefile.in(share).set(smb, "no");
    const UsbKey &zobox = usb_key("zobox");
    const bool zobox_fits = restore(zobox, saved_usb_key(zobox, share).get(saved));
    return smb && smb.save() && zobox_fits;
}

int Get_Volume_Share_Info_Ex(int volume, VOLUME_SHARE_INFO **list) {
    constexpr char call[] = "Get_Volume_Share_Info_Ex";
    if (!list)
        return 0;
    if (!Volume_Is_Configure(volume)) {
        SM_TRACE(1, "%s:VOLUME(%d) is not a configured volume!\n", call, volume);
        return 0;
    }
    char mounted[256];
    if (Volume_Get_Mount_Path(volume, mounted, sizeof mounted) != 0) {
        SM_TRACE(1, "%s:VOLUME(%d): Fail to get mount path!\n", call, volume);
        return 0;
    }
    const std::string prefix = std::string{mounted} + "/";
    SMB_SHARE_INFO *shares = SMB_Get_Share_Info();
    if (!shares) {
        SM_TRACE(1, "%s:VOLUME(%d): Call Get_NAS_Share_List_Ex failed!\n", call, volume);
        return 0;
    }
    int count = 0;
    VOLUME_SHARE_INFO *first = nullptr, **link = &first;
    for (const SMB_SHARE_INFO *share = shares; share; share = share->next) {
        const std::string_view path = field_text(share->path);
        if (!path.starts_with(prefix) || path == prefix)
            continue;
        if (!(*link = allocate<VOLUME_SHARE_INFO>()))
            break;
        copy_text((*link)->name, field_text(share->name));
        copy_text((*link)->path, path);
        long long second = 0;
        Get_Info_From_Config((*link)->name, &(*link)->value, &second);
        link = &(*link)->next;
        ++count;
    }
    SMB_Free_Share_Info(shares);
    *list = first;
    SM_TRACE(8, "%s:VOLUME(%d): share info count=%d.\n", call, volume, count);
    return count;
}

void Free_Volume_Share_Info(VOLUME_SHARE_INFO *list) { free_chain(list); }
