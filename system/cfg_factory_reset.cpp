#include <ostra/system/factory_reset.h>

#include "built_in.h"
#include "core/events.h"
#include "core/ini_file.h"
#include "core/keys/main_conf.h"
#include "core/platform_list.h"
#include "core/service.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <cstdio>
#include <cstdlib>
#include <fmt/core.h>
#include <ostra/apps/home_feature.h>
#include <ostra/network/network_reset.h>
#include <ostra/platform/accounts.h>
#include <ostra/sharing/ftp_service.h>
#include <ostra/system/clock.h>
#include <ostra/system/switches.h>
#include <ostra/system/time_zone.h>
#include <unistd.h>

using namespace ostra;

namespace {

constexpr char administrator[] = "admin";
constexpr char live_config[] = "/etc/config";
constexpr char factory_folder[] = "/etc/default_config";
constexpr char web_config[] = "/etc/config/apache";
/// Where earlier releases parked the web server's tree during a reset, and left its archived copy.
constexpr char stale_web_config[] = "/tmp/apache";
constexpr char saved_certificate[] = "/etc/stunnel/stunnel.pem.temp";
constexpr char live_certificate[] = "/etc/stunnel/stunnel.pem";

constexpr char greenwich[] = "(GMT) Greenwich Mean Time : Dublin, Edinburgh, Lisbon, London";
constexpr Text samba_domain{"SAMBA4", "domain", ""};
constexpr Text configured = keys::configured.as_text("FALSE");
constexpr Switch rsync_support = keys::rsync_support.as_switch(Default::off, OnWhen::is_true);
constexpr Switch system_started{"MISC", "System Started", Default::off, OnWhen::is_true};
constexpr Number certificate_type{"SSL Import", "cert_type", 0};

/// The hardware switches, as the reset writes them all into [Misc], spelt so.
constexpr char hardware_section[] = "Misc";
constexpr std::pair<Key, const char *> hardware_defaults[] = {
    {keys::panel_setting_control, "TRUE"},        {keys::reset_password_switch, "TRUE"},
    {Key{hardware_section, "Buzzer"}, "TRUE"},    {keys::buzzer_warning, "TRUE"},
    {keys::stop_network_services, "TRUE"},        {keys::standby_timeout, "30"},
    {Key{hardware_section, "Power Supply"}, "1"},
};

constexpr std::pair<const char *, const char *> account_files[] = {
    {"/etc/default_config/passwd", "/etc/passwd"},
    {"/etc/default_config/shadow", "/etc/shadow"},
    {"/etc/default_config/group", "/etc/group"},
    {"/etc/default_config/smbpasswd", "/etc/config/smbpasswd"},
};

/// The twelve hexadecimal digits of the first interface's address, in capitals and without separators.
std::string password_from_mac() {
    const Fd file = open_fd("/sys/class/net/eth0/address", O_RDONLY);
    char raw[64];
    const ssize_t got = file ? read(file.get(), raw, sizeof raw) : -1;
    std::string password;
    // The address was read into 32 bytes, so at most 31 characters of it count.
    for (ssize_t i = 0; i < got && password.size() < 31; ++i)
        if (raw[i] != ':')
            password += to_upper(raw[i]);
    if (!password.empty() && (password.back() == '\n' || password.back() == '\r'))
        password.pop_back();
    return password.empty() ? built_in::reset_password : password;
}

/// The entries of a folder that a shell's "prefix*suffix" would give, as full paths.
std::vector<std::string> matching(const std::string &folder, std::string_view prefix = "",
                                  std::string_view suffix = "") {
    std::vector<std::string> paths;
    for (const std::string &name : list_folder(folder).value_or(std::vector<std::string>{}))
        if (!name.starts_with('.') && name.starts_with(prefix) && name.ends_with(suffix))
            paths.push_back(fmt::format("{}/{}", folder, name));
    return paths;
}

void copy_into(const std::vector<std::string> &sources, const std::string &target) {
    if (sources.empty())
        return;
    Command copy{"/bin/cp", "-a"};
    for (const std::string &source : sources)
        copy.add(source);
    copy.add(target).run();
}

/// Like "mv", also across file systems.
bool move_folder(const std::string &from, const std::string &to) {
    if (rename(from.c_str(), to.c_str()) == 0)
        return true;
    return errno == EXDEV && Command{"/bin/mv", from, to}.run().succeeded();
}

/// A folder under /tmp that no other user can put anything into, removed with its content at the end.
class WorkFolder {
public:
    WorkFolder() : path_{"/tmp/.factory_reset.XXXXXX"} {
        if (!mkdtemp(path_.data()))
            path_.clear();
    }
    ~WorkFolder() {
        // What is left of a folder under /tmp harms nothing, and a destructor has no one to tell.
        if (!path_.empty() && !kept_)
            (void)remove_tree(path_);
    }
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    explicit operator bool() const { return !path_.empty(); }
    const std::string &path() const { return path_; }
    std::string entry(std::string_view name) const { return fmt::format("{}/{}", path_, name); }
    /// Leaves the folder behind, for what could not be put back.
    void keep() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

/// Replaces the live configuration by the factory one, keeping the web server's configuration tree. Each
/// step runs whatever the earlier ones did, since a reset has no failure to report, so no result is kept.
void restore_factory_files() {
    (void)remove_tree(stale_web_config);
    WorkFolder parking;
    const std::string parked = parking.entry("apache");
    const bool moved = parking && move_folder(web_config, parked);
    for (const std::string &entry : matching(live_config))
        if (moved || entry != web_config)
            (void)remove_tree(entry);
    (void)remove_tree("/etc/config/.zox_config");
    copy_into(matching(factory_folder), std::string{live_config} + "/");
    Command{"/sbin/config_cache_util", "2"}.run();
    Command{"/etc/init.d/hostname.sh", "reset"}.detach();
    if (!moved)
        return;
    // A factory tree of that name would keep the live one from moving back.
    (void)remove_tree(web_config);
    if (!move_folder(parked, web_config))
        parking.keep();
}

void restore_web_configuration() {
    for (const char *archive :
         {"/mnt/HDA_ROOT/update_pkg/apache_php5.tgz", "/mnt/ext/opt/source/apache_php5.tgz"})
        if (exists(archive)) {
            if (const WorkFolder unpacked; unpacked) {
                Command{"/bin/tar", "zxf", archive, "-C", unpacked.path(), "apache/conf"}.run();
                Command{"/bin/cp", "-a", unpacked.entry("apache/conf/."), web_config}.run();
            }
            break;
        }
    copy_into(matching(factory_folder, "apache"), web_config);
}

} // namespace

int System_Reset_Admin() {
    const std::string password = password_from_mac();
    int status = Command{"/usr/bin/passwd", "-p", password, administrator}.run().exit_status();
    if (status == 0)
        status = Change_Samba_User_Passwd(administrator, password.c_str());
    Stop_2SV_Service(administrator);
    char folder[514];
    // The result is the password's: an account without the file has nothing to remove.
    if (Get_User_Config_Root_Path(administrator, folder, sizeof folder) == 0)
        (void)remove_file(std::string{folder} + "/auth.conf");
    Remove_Ztoken_DB_by_User(administrator);
    return status;
}

int System_Reset_Network_Share(const NAS_SHARE_INFO *share) {
    // A text that fills its field has no known end: refused before any share goes.
    if (!share || !record_text(share->name) || !record_text(share->comment) || !record_text(share->path))
        return -EINVAL;
    {
        const auto shares = platform_list(Get_NAS_Share_List_Ex);
        if (shares.failed())
            return shares.count();
        for (const NAS_SHARE_NAME &listed : shares)
            if (const int removed = Remove_NAS_Share(listed.name); removed != 0)
                return removed;
    }
    if (const int created = Create_NAS_Share(share); created != 0)
        return created;
    if (const int opened = Add_NAS_User_For_Share(share->name, 'W', "@everyone"); opened != 0)
        return opened;
    return Add_NAS_User_For_Share(share->name, 'I', "guest");
}

int System_Reset_Network(int how) {
    NIC_Reset(how);
    return 0;
}

int System_Reset_System() {
    Set_System_Time_Zone(greenwich);
    char clock[15] = {};
    Get_Current_Date_Time(clock);
    Set_Current_Date_Time(clock);
    if (exists("/mnt/HDA_ROOT/update_pkg/samba.tgz"))
        return 0;
    if (!samba_domain.get().empty())
        init_script("smb.sh", "reinstall_samba");
    return 0;
}

int System_Stop_Service() { return init_script("dhcpd.sh", "stop").wait_status(); }

int System_Reset_Hardware() {
    IniFile config = IniFile::for_writing(main_config);
    for (const auto &[key, value] : hardware_defaults)
        key.in(hardware_section).as_text().set(config, value);
    return zero_or_eio(config.save());
}

int System_Reset_User_Group() {
    // The reset reports no failure: each file that can be copied is.
    for (const auto &[factory, live] : account_files)
        (void)copy_file(factory, live);
    SMB_Reset_User_Group();
    return 0;
}

int __Restart_Stunnel() { return init_script("stunnel.sh", "restart").wait_status(); }

int __Restore_Cert_File() {
    const bool saved = exists(saved_certificate);
    // The result says only whether a saved certificate was there, as callers have it.
    (void)copy_file(saved_certificate, live_certificate);
    return saved ? 0 : -1;
}

namespace {

/// An edition without the multimedia console keeps the home feature off, and the file services that come
/// with it.
void reset_home_feature() {
    if (!Is_Home_Feature_Optional())
        return;
    if (!Is_Home_Feature_Hidden()) {
        (void)Enable_Home_Feature(1);
        return;
    }
    (void)Enable_Home_Feature(0);
    (void)rsync_support.set(false);
    (void)init_script("rsyncd.sh", "stop");
    (void)Enable_Ftp(0, 0);
}

} // namespace

int System_Reset_All() {
    send_notice_from(unnamed_computer, A010_list[2], A010_list[13].name);
    const std::string was_configured = configured.get();
    if (exists("/usr/bin/zcloud_cli"))
        Command{"/usr/bin/zcloud_cli", "-u"}.run();
    __Restore_Cert_File();
    __Restart_Stunnel();
    // Programs run and the whole configuration is replaced between this write and the last ones.
    certificate_type.set(0);
    System_Reset_System();

    restore_factory_files();
    restore_web_configuration();
    for (const std::string &record : matching("/mnt/HDA_ROOT/.inited", "", ".zpkg"))
        (void)remove_file(record); // the reset goes on whatever each step did
    Clean_AutoRun_Sh();
    System_Reset_Admin();
    Command{"/usr/local/apache/bin/php", "/sbin/vhost_cmd.php", "--reset-all"}.run();
    reset_home_feature();
    if (exists("/mnt/HDA_ROOT/update_pkg/helpdesk.bin"))
        Command{"/bin/sh", "/mnt/HDA_ROOT/update_pkg/helpdesk.bin"}.detach();

    // The two switches that outlive the reset, in one replacement of the factory settings.
    IniFile config = IniFile::for_writing(main_config);
    configured.set(config, was_configured);
    system_started.set(config, true);
    (void)config.save(); // the whole reset has no failure to report

    Command{"/etc/init.d/network.sh", "reset_network_config_to_default"}.run();
    return 0;
}
