#include <ostra/sharing/recycle_bin.h>

#include "core/platform_list.h"
#include "core/service.h"
#include "sharing/smb_conf.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/path.h"

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <ostra/platform/default_shares.h>
#include <ostra/platform/volumes.h>
#include <ostra/sharing/share_options.h>
#include <ostra/system/identity.h>
#include <unistd.h>

using namespace ostra;

namespace {

constexpr Switch recycle_bin_enabled{"Network Recycle Bin", "Enable", Default::off, OnWhen::not_false};
constexpr char enabled_flag[] = "/var/zfunc/recyclebin.enable";

constexpr Text share_recycle_bin{"", "recycle bin", "", smb_conf};
constexpr Text admins_only{"", "recycle bin administrators only", "", smb_conf};

constexpr char trash_lists[] = "/etc/config/libtrash.conf";
/// The folders whose deletions go to their bins, and those of them whose bins only administrators see.
constexpr Key share_folders{"", "SHARE_FOLDERS", trash_lists, Via::field};
constexpr Key admin_folders{"", "ADMINS_FOLDERS", trash_lists, Via::field};
constexpr char bin_name[] = "@Recycle";
constexpr char icon_name[] = "desktop.ini";
constexpr std::string_view icon_text = "[.ShellClassInfo]\r\n"
                                       "IconFile=%SystemRoot%\\system32\\SHELL32.dll\r\n"
                                       "IconIndex=32\r\n";
constexpr std::string_view old_trash = "_DATA/Network Recycle Bin";
/// Time Machine backups have no use for a bin.
constexpr std::string_view time_machine_share = "TMBackup";
constexpr size_t longest_share_name = 64;

/// The text of `path` from position `from` begins with `piece`.
bool holds_at(std::string_view path, size_t from, std::string_view piece) {
    return path.size() >= from && path.substr(from).starts_with(piece);
}

/// This model shares its eSATA disks as volumes of their own, without a bin.
bool is_on_eSATA_of_this_model(const std::string &path) {
    char model[32] = "";
    return Get_Internal_Model_Name(model, sizeof model) >= 0 && model == std::string_view{"XK-383"} &&
           is_in_eSATA(path.c_str());
}

std::string default_multimedia_share() {
    char name[65] = "";
    Get_Default_Share_Name("defMultimedia", "Zmultimedia", name);
    return name;
}

void restart_recycle_daemons() {
    init_script("recycled.sh", "restart");
    Command{"/usr/bin/zeesyncutil", "-recycle"}.run();
}

/// The folder itself, never a link to one: users of the share could plant a link in its place.
Fd open_bin(const std::string &bin) { return open_fd(bin, O_RDONLY | O_DIRECTORY | O_NOFOLLOW); }

void make_bin(const std::string &bin) {
    if (link_info(bin) || mkdir(bin.c_str(), 0777) != 0)
        return;
    // The new folder may already have been swapped for a link.
    if (const Fd folder = open_bin(bin))
        fchmod(folder.get(), 0777);
}

void setfacl(std::initializer_list<Argument> arguments) { Command{"/usr/bin/setfacl"}.add(arguments).run(); }

void restrict_to_administrators(const std::string &bin, bool is_target) {
    const Fd folder = open_bin(bin);
    if (!folder)
        return;
    fchmod(folder.get(), 0770);
    if (fchown(folder.get(), 0, 0) != 0)
        return;
    if (is_target && Is_ACL_Enabled()) {
        setfacl({"-b", bin});
        setfacl({"-m", "u:0:rwx", "-m", "g:0:rwx", bin});
        setfacl({"-dm", "u:0:rwx", "-dm", "g:0:rwx", bin});
    }
}

void copy_access_list(const std::string &share_folder_path, const std::string &bin) {
    if (!open_bin(bin))
        return;
    const TemporaryFile list{"/tmp/.recycle.XXXXXX"};
    if (!list)
        return;
    Command{"/usr/bin/getfacl", "-n", share_folder_path}.output_to(list.fd()).run();
    setfacl({"--set-file=" + list.path(), bin});
}

/// A share whose folder is not an absolute path, or would not fit the lists, is left alone.
bool is_listable_folder(std::string_view path) {
    return path.starts_with('/') && !contains_any(path, ";\r\n");
}

struct TrashLists {
    std::vector<std::string> shares;
    std::vector<std::string> admins;
};

void apply_to_share(const IniFile &smb, std::string_view name, bool bin_on, int enable, const char *only,
                    TrashLists &lists) {
    const std::string share{name};
    const std::string state = share_recycle_bin.in(share).get(smb);
    if (state == "no")
        return;
    const std::string path = share_path.in(share).get(smb);
    if (!is_listable_folder(path))
        return;
    const std::string bin = path + "/" + bin_name;
    if (!is_recycle_bin_share(path.c_str())) {
        share_recycle_bin.in(share).set("no");
        return;
    }
    if (name == time_machine_share) {
        share_recycle_bin.in(share).set("no");
        // The bin is switched off for the share; a bin left behind is only space, and is tried again next
        // run.
        (void)remove_tree(bin);
        return;
    }
    if (state != "yes") {
        share_recycle_bin.in(share).set(enable ? "yes" : "no");
        if (!enable)
            return;
    }
    if (bin_on)
        make_bin(bin);
    lists.shares.push_back(path);
    const bool is_target = !only || name == only;
    if (admins_only.in(share).get(smb) == "yes") {
        restrict_to_administrators(bin, is_target);
        lists.admins.push_back(path);
    } else if (is_target) {
        copy_access_list(path, bin);
    }
    Set_Recycle_Icon(bin.c_str(), 0, 0);
}

int apply_recycle_conf(int enable, const char *share) {
    // A name too long for a share stands for all of them.
    const char *only = share && strlen(share) <= longest_share_name ? share : nullptr;
    const auto names = platform_list(Get_NAS_Share_List_Ex);
    const bool bin_on = Is_Recycle_Bin_Enabled();
    const IniFile smb{smb_conf};
    TrashLists lists;
    for (const NAS_SHARE_NAME &name : names)
        apply_to_share(smb, field_text(name.name), bin_on, enable, only, lists);
    // The lists are rebuilt on every run, so one that could not be written is put right by the next.
    share_folders.store(join(lists.shares, ";"));
    admin_folders.store(join(lists.admins, ";"));
    return 0;
}

/// The path without links, "." or ".."; nothing for NULL or a path that does not resolve.
std::optional<std::string> resolved(const char *path) {
    if (!path)
        return std::nullopt;
    return real_path(path);
}

} // namespace

int Is_Recycle_Bin_Enabled() { return recycle_bin_enabled.get(); }
int Is_Recycle_Bin_File_Flag_Enabled() { return exists(enabled_flag); }

int Enable_Recycle_Bin(int on) {
    const bool written = recycle_bin_enabled.set(on);
    restart_recycle_daemons();
    return written;
}

int Enable_Recycle_Bin_Ex(int on) { return Enable_Recycle_Bin(on); }

int is_word_temp(const char *path) {
    if (!path)
        return 0;
    return !base_name(path).starts_with("~$");
}

int is_in_usb(const char *path) { return or_empty(path).starts_with("/share/external"); }

int is_in_eSATA(const char *path) {
    const std::string_view text = or_empty(path);
    return text.starts_with("/share/HDB") || text.starts_with("/share/external/sdb");
}

int is_in_share_folder(const char *path) {
    const std::string_view text = or_empty(path);
    if (contains(text, "_DATA/") || text.starts_with("/home/httpd/cgi-bin/filemanager/share"))
        return 1;
    const std::string multimedia = std::string{"/share/"}.append(default_multimedia_share());
    // Only the first 18 characters are compared, as callers have always had it: they hold
    // "/share/Zmultimedia", a longer name also covers folders that begin like it, and a shorter one only its
    // folder itself.
    constexpr size_t compared = 18;
    return !text.empty() && text.substr(0, compared) == std::string_view{multimedia}.substr(0, compared);
}

int is_in_trash(const char *path) {
    const std::string_view text = or_empty(path);
    for (const char *bin : {"/share/HDA_DATA/Network Recycle Bin", "/share/MD0_DATA/Network Recycle Bin",
                            "/share/HDB_DATA/Network Recycle Bin"})
        if (text.starts_with(bin))
            return 1;
    // An old bin of a three-letter volume, below "/home/httpd/cgi-bin/filemanager/share/HDA" or "/share/HDA";
    // one below a bare "/HDA" only counts as a weaker 2.
    if (holds_at(text, 41, old_trash) || holds_at(text, 10, old_trash))
        return 1;
    return holds_at(text, 4, old_trash) ? 2 : 0;
}

int is_apple_special_file(const char *path) {
    const std::string_view text = or_empty(path);
    return text.starts_with(".AppleDouble") || text.starts_with(".DS_Store");
}

int File_Filter(const char *path) {
    const auto real = resolved(path);
    const auto link = path ? link_info(path) : Result<struct stat>{Status::failure(EINVAL)};
    const auto file = real ? file_info(*real) : Result<struct stat>{Status::failure(ENOENT)};
    if (!real || !link || !file || S_ISLNK(link->st_mode) || file->st_size == 0)
        return 0;
    if (!is_word_temp(real->c_str()) || is_on_eSATA_of_this_model(*real) || is_in_usb(real->c_str()))
        return 0;
    if (is_in_trash(real->c_str()) == 1 || !is_in_share_folder(real->c_str()))
        return 0;
    return !is_apple_special_file(path);
}

int File_Filter_Ex(const char *path) {
    const auto real = resolved(path);
    if (!real || is_on_eSATA_of_this_model(*real) || is_in_usb(real->c_str()) || is_iso_share(real->c_str()))
        return 0;
    return is_in_share_folder(real->c_str()) != 0;
}

int is_recycle_bin_share(const char *path) {
    DIR *folder = path ? opendir(path) : nullptr;
    if (!folder)
        return 1;
    closedir(folder);
    const auto real = resolved(path);
    if (!real || !File_Filter_Ex(path))
        return 0;
    return std::ranges::count(*real, '/') < 4;
}

int Set_Recycle_Icon(const char *dir, uid_t uid, gid_t gid) {
    const Fd folder = dir ? open_bin(dir) : Fd{};
    if (!folder)
        return 0;
    // O_EXCL: an icon file that is there, or a link in its place, is left alone.
    const Fd icon = open_fd_at(folder.get(), icon_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0777);
    if (icon && write_all(icon.get(), icon_text)) {
        fchmod(icon.get(), 0777);
        [[maybe_unused]] const int owned = fchown(icon.get(), uid, gid);
    }
    return 0;
}

int Set_Recycle_Conf() { return apply_recycle_conf(1, nullptr); }
int Set_Recycle_Conf_Disable() { return apply_recycle_conf(0, nullptr); }
int Set_Recycle_Conf_By_Folder(const char *share) { return apply_recycle_conf(1, share); }
