#include <ostra/backup/restore_merge.h>
#include <ostra/backup/settings_archive.h>

#include "backup/archive.h"
#include "built_in.h"
#include "core/keys/main_conf.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/path.h"
#include "support/text.h"

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <fmt/format.h>
#include <ostra/network/interfaces.h>
#include <ostra/platform/storage.h>
#include <ostra/system/identity.h>
#include <ostra/system/services.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostra;

namespace {

constexpr char config_folder[] = "/etc/config";
constexpr char archive_path[] = "/etc/config/backupdata.bin";
constexpr char archive_link[] = "/home/httpd/cgi-bin/download/backupdata.bin";
constexpr char save_number_file[] = "/etc/save_no.conf";
constexpr int full_archive = 127;
constexpr long small_page = 4096;

constexpr char disk_place[] = "/mnt/HDA_ROOT/.restore_tmp";
constexpr char disk_place_etc[] = "/mnt/HDA_ROOT/.restore_tmp/etc";
constexpr char memory_place[] = "/tmp";
constexpr char unpacked_etc[] = "/tmp/etc";
constexpr char unpacked_main[] = "/tmp/etc/config/Ostra.conf";

constexpr char update_folder[] = "/mnt/update";
constexpr char update_on_disk[] = "/mnt/HDA_ROOT/update";
constexpr char update_ram_disk[] = "/dev/ram1";

constexpr Text archive_key = Key{"System Backup Restore", "Archive Key"}.as_text(built_in::archive_key);

// The unpacked main file: the model through the profile reader, the rest through the unlocked field reader.
constexpr Text unpacked_model = Key{"System", "Model", unpacked_main}.as_text("");
constexpr Key unpacked_fact{"System", "Version", unpacked_main, Via::field_unlocked};
constexpr Text unpacked_version = unpacked_fact.as_text("1.0");
constexpr Text unpacked_build = unpacked_fact.named("Build Number").as_text("0000");
constexpr Text unpacked_number = unpacked_fact.named("Number").as_text("0101");

/// Entries of the unpacked configuration that describe this unit's disks and storage and must not travel.
constexpr std::string_view storage_entries[] = {
    "raid.conf",
    "enclosure.map",
    "hal_encrypt.conf",
    "zlvm.conf",
    "ssdcache.conf",
    "lvm",
    "iscsi-init.conf",
    "iscsi_trgt.conf",
    "iscsi_trgt.conf.last",
    "zsnapshot",
    "zsnapsync",
    "zdrbd.conf",
    "ha",
    "tiering_schedule.conf",
};

/// What the settings archive and the users archive hold; nothing else of an upload is unpacked.
constexpr std::string_view archive_trees[] = {"etc/config", "etc/save_no.conf", "backupusers"};

constexpr std::string_view network_keys[] = {"DNS", "Wan DHCP", "BONDING01", "BONDING02"};
constexpr std::string_view nat_keys[] = {"Enable", "Virtual DMZ", "ICMP Request"};
constexpr std::string_view interface_keys[] = {"Configure",   "Use DHCP",  "Usage",   "IP Address",
                                               "Subnet Mask", "Broadcast", "Gateway", "Bonding"};
constexpr size_t max_copied_value = 254;
/// A network key of the unpacked main file, and the same key of the live one; section and name vary.
constexpr Key live_network_key = keys::dns_server;
constexpr Key unpacked_network_key = keys::dns_server.in_file(unpacked_main);

std::string key_text() {
    const std::string key = archive_key.get();
    return key.empty() ? std::string{built_in::archive_key} : key;
}

/// What the unpacking place holds of an archive: "<place>/etc/...".
std::string below(std::string_view place, std::string_view path) { return fmt::format("{}/{}", place, path); }

/// Copies keys present in the unpacked main file into the same section of the live one.
void copy_present_keys(ZString section, std::span<const std::string_view> names) {
    for (const std::string_view name : names) {
        const std::string key_name{name};
        auto value = unpacked_network_key.in(section).named(key_name).find();
        if (!value)
            continue;
        value->resize(std::min(value->size(), max_copied_value));
        (void)live_network_key.in(section).named(key_name).write(*value);
    }
}

/// The save number in "<place>/etc/save_no.conf", or -1 when it is missing or holds no number.
int read_save_number(std::string_view place) {
    const auto text = read_file(below(place, "etc/save_no.conf"));
    if (!text)
        return -1;
    return scan_int(*text).value_or(-1);
}

bool make_link(ZString target, ZString path) { return symlink(target.c_str(), path.c_str()) == 0; }

/// Moves an earlier unpacked configuration in /tmp/etc to the system disk and leaves /tmp/etc a link there.
bool unpack_through_disk() {
    (void)make_folders(disk_place, 0777);
    if (is_link(unpacked_etc))
        (void)remove_file(unpacked_etc);
    else if (is_folder(unpacked_etc) && Command{"/bin/cp", "-a", unpacked_etc, disk_place}.run().succeeded())
        (void)remove_tree(unpacked_etc);
    (void)remove_tree(unpacked_etc);
    return make_link(disk_place_etc, unpacked_etc);
}

int decode_into(const char *path, std::string_view place, bool clear_first) {
    if (!path)
        return PROFILE_UNPACK_FAILED;
    const std::string clear = fmt::format("{}.tgz", path);
    // An old clear archive, or the files of one refused earlier, must not be taken for this one.
    (void)remove_tree(clear);
    if (clear_first)
        (void)remove_tree(below(place, "etc/config"));
    // The save number read afterwards is this archive's, or none.
    (void)remove_tree(below(place, "etc/save_no.conf"));
    (void)Command{"/sbin/PC1", "d", key_text(), path, clear}.run();
    const bool unpacked =
        static_cast<bool>(backup::unpack_uploaded(clear, std::string{place}, archive_trees));
    // The deciphered archive holds password hashes: it does not stay beside the upload.
    (void)remove_file(clear);
    if (!unpacked)
        return PROFILE_UNPACK_FAILED;
    (void)remove_tree(below(place, "etc/config/volumeStatus.conf"));
    return 0;
}

/// A member's name as a path below the unpacking place, without "." and empty components.
std::string landing(std::string_view name) {
    std::string path;
    for (const std::string_view part : split(name, '/'))
        if (!part.empty() && part != ".")
            path += fmt::format("{}{}", path.empty() ? "" : "/", part);
    return path;
}

/// Whether a member lies in one of the trees, or is a folder (listed with a trailing "/") above one.
bool in_trees(std::string_view name, std::span<const std::string_view> trees) {
    const std::string path = landing(name);
    for (const std::string_view tree : trees) {
        if (path == tree || (path.starts_with(tree) && path[tree.size()] == '/'))
            return true;
        if (name.ends_with('/') && (path.empty() || (tree.starts_with(path) && tree[path.size()] == '/')))
            return true;
    }
    return false;
}

std::string page_place(long page_size) { return page_size > small_page ? disk_place : memory_place; }

} // namespace

namespace ostra::backup {

int encipher(ZString path) {
    if (!Command{"/sbin/PC1", "e", key_text(), path.view()}.run().succeeded())
        return 0;
    (void)Command{"/sbin/PC2", path.view(), "", ""}.run();
    return 1;
}

Status unpack_uploaded(ZString archive, ZString place, std::span<const std::string_view> trees) {
    const Outcome names = Command{"/bin/tar", "-tzf", archive.view()}.capture();
    const Outcome members = Command{"/bin/tar", "-tvzf", archive.view()}.capture();
    if (!names.succeeded() || !members.succeeded())
        return Status::failure(EIO);
    for (const std::string_view name : split_lines(names.output))
        if (name.starts_with('/') || climbs_up(name) || (!trees.empty() && !in_trees(name, trees)))
            return Status::failure(EPERM);
    // The listing's first letter is the member's type: '-' for a file and 'd' for a folder. A link could
    // reach out of the place, and a pipe or a device where a file is read would leave the reader waiting
    // or hand it a disk.
    for (const std::string_view member : split_lines(members.output))
        if (!member.starts_with('-') && !member.starts_with('d'))
            return Status::failure(EPERM);
    if (Command{"/bin/tar", "xzf", archive.view(), "-C", place.view()}.run().exit_status() != 0)
        return Status::failure(EIO);
    return {};
}

Status pack_and_link(ZString archive, ZString link, ZString folder, const std::vector<std::string> &members) {
    Command tar{"/bin/tar", "czf", archive.view(), "-C", folder.view()};
    for (const auto &member : members)
        tar.add(member);
    if (tar.run().exit_status() != 0)
        return Status::failure(EIO);
    (void)remove_file(link);
    if (!make_link(archive, link))
        return Status::from_errno();
    return {};
}

} // namespace ostra::backup

extern "C" {

int Misc_Save_Profile() {
    constexpr char download_folder[] = "/home/httpd/cgi-bin/download";
    if (!is_folder(download_folder))
        (void)make_folders(download_folder, 0755);
    (void)remove_file(archive_link);
    (void)remove_file(archive_path);
    if (!write_file(save_number_file, fmt::format("{}\n", full_archive)))
        return -1;
    const auto entries = list_folder(config_folder);
    if (!entries)
        return -1;
    // Every entry, the dot entries too, as the restore takes them from the archive.
    std::vector<std::string> members;
    for (const auto &name : *entries)
        members.push_back(fmt::format("etc/config/{}", name));
    members.emplace_back("etc/save_no.conf");
    if (!backup::pack_and_link(archive_path, archive_link, "/", members) || !backup::encipher(archive_path)) {
        // The clear archive holds password hashes and keys: it must not stay offered for download.
        (void)remove_file(archive_link);
        (void)remove_file(archive_path);
        return -1;
    }
    return 0;
}

int do_encode_profile(const char *path) { return path ? backup::encipher(path) : 0; }

int do_decode_profile(const char *path) {
    if (const int failed = decode_into(path, memory_place, false))
        return failed;
    return read_save_number(memory_place);
}

int do_decode_profile_v2(const char *path, int page_size) {
    const std::string place = page_place(page_size);
    if (page_size > small_page && !unpack_through_disk())
        return PROFILE_UNPACK_FAILED;
    if (const int failed = decode_into(path, place, true))
        return failed;
    for (const std::string_view entry : storage_entries)
        (void)remove_tree(fmt::format("{}/config/{}", unpacked_etc, entry));
    return read_save_number(place);
}

int get_tmp_model_name(char *buffer, int size) {
    if (!buffer || size < 1)
        return -EINVAL;
    (void)unpacked_model.copy_to(buffer, size);
    return buffer[0] ? 0 : -EINTR;
}

int get_tmp_system_version(char *buffer, int size) {
    if (!buffer || size < 1)
        return -EINVAL;
    copy_text(buffer, size, unpacked_version.fallback.view());
    return unpacked_version.copy_to(buffer, size);
}

int get_tmp_build_number(char *buffer, int size) {
    if (!buffer || size < 1)
        return -EINVAL;
    copy_text(buffer, size, unpacked_build.fallback.view());
    return unpacked_build.copy_to(buffer, size);
}

int get_tmp_system_number(char *buffer, int size) {
    if (!buffer || size < 1)
        return -EINVAL;
    copy_text(buffer, size, unpacked_number.fallback.view());
    return unpacked_number.copy_to(buffer, size);
}

int is_sr_model() {
    std::array<char, 128> current{}, unpacked{};
    (void)Get_Model_Name(current.data(), current.size());
    (void)get_tmp_model_name(unpacked.data(), unpacked.size());
    return std::string_view{current.data()} == std::string_view{unpacked.data()} ? 1 : 0;
}

int compare_firmware() {
    std::array<char, 128> current{}, unpacked{};
    if (Get_System_Version(current.data(), current.size()) < 0 ||
        get_tmp_system_version(unpacked.data(), unpacked.size()) < 0)
        return 0;
    return std::string_view{current.data()} == std::string_view{unpacked.data()} ? 1 : 0;
}

int Misc_Restore_Profile(const char *path) {
    const long page_size = sysconf(_SC_PAGESIZE);
    const int save_number = do_decode_profile_v2(path, static_cast<int>(page_size));
    if (save_number == PROFILE_UNPACK_FAILED || save_number == -1)
        return -EIO;
    if (!is_sr_model())
        return -ESRCH;
    if (!compare_firmware())
        return -EINTR;
    int result = save_number;
    if ((save_number & full_archive) == full_archive) {
        (void)Stop_Services();
        const int merged = Restore_All_Setting();
        if (merged < 0)
            return merged;
        if (merged > 0)
            return -5 - save_number;
        result = SETTINGS_RESTORED;
    }
    (void)Command{"/sbin/init_nas_cache"}.run();
    (void)remove_tree(page_size > small_page ? disk_place_etc : unpacked_etc);
    return result;
}

int Restore_Network_NIC_Setting() {
    copy_present_keys("Network", network_keys);
    return 0;
}

int Restore_Network_NAT_Setting() {
    copy_present_keys("NAT", nat_keys);
    return 0;
}

int Restore_Network_EthX_Setting(const char *section) {
    if (!section)
        return -EINVAL;
    copy_present_keys(section, interface_keys);
    return 0;
}

int Restore_Network_Setting() {
    (void)Restore_Network_NIC_Setting();
    (void)Restore_Network_NAT_Setting();
    (void)Restore_Network_EthX_Setting("eth0");
    (void)Restore_Network_EthX_Setting("eth1");
    if (NIC_Count_Interface() == 3)
        (void)Restore_Network_EthX_Setting("eth2");
    return 0;
}

const char *create_sr_working_directory() {
    if (is_link(update_folder))
        (void)remove_file(update_folder);
    if (Is_HD_Ready(1)) {
        (void)remove_tree(update_folder);
        (void)make_folders(update_on_disk);
        (void)make_link(update_on_disk, update_folder);
    } else {
        (void)make_folders(update_folder);
        (void)Command{"/sbin/mke2fs", "-m0", update_ram_disk}.run();
        (void)Command{"/bin/mount", update_ram_disk, update_folder}.run();
    }
    return update_folder;
}

int clear_update_tmp_data() {
    if (Is_HD_Ready(1))
        return remove_tree(update_on_disk) ? 0 : 1;
    return Command{"/bin/umount", update_folder}.run().exit_status();
}

int dbg(const char *path, const char *format, ...) {
    if (!path || !format)
        return -1;
    va_list arguments;
    va_start(arguments, format);
    char *text = nullptr;
    const int length = vasprintf(&text, format, arguments);
    va_end(arguments);
    if (length < 0)
        return -1;
    const Malloced<char> owned{text};
    return append_file(path, std::string_view{text, static_cast<size_t>(length)}) ? 0 : -1;
}

} // extern "C"
