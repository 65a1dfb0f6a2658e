#include <ostra/sharing/afp.h>

#include "core/keys/main_conf.h"
#include "core/platform_list.h"
#include "core/service.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/fd.h"
#include "support/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <ostra/platform/ini.h>
#include <ostra/platform/volumes.h>
#include <ostra/system/app_hook.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostra;

namespace {

constexpr Service afp{"atalk.sh", HA_SERVICE_AFP};
constexpr Daemon afpd{"afpd"};
constexpr char tracker[] = "/usr/local/spotlight/bin/ztracker_cli";

constexpr Switch afp_enabled{"Appletalk", "Enable", Default::on, OnWhen::not_false};
constexpr Switch dhx2_enabled{"Appletalk", "DHX2", Default::on, OnWhen::not_false};
constexpr Text spotlight_enabled{"ZSpotlight", "Enable", "FALSE", "/etc/config/zpkg.conf"};
constexpr Text default_zone = Key{"Appletalk", "Default Zone"}.as_text("*");
constexpr Switch use_splice = keys::afp_use_splice.as_switch(Default::off, OnWhen::affirmative);
constexpr Switch keep_appledb = Key{"Appletalk", "Keep AppleDB"}.as_switch(Default::off, OnWhen::affirmative);

int tracker_did(const char *option) { return Command{tracker, option}.run().succeeded(); }

/// The entries of an open folder that are of one type, "." and ".." left out. Links count as links.
std::vector<std::string> entries_of_type(int folder, mode_t type) {
    std::vector<std::string> names;
    Fd listing{dup(folder)};
    DIR *entries = listing ? fdopendir(listing.get()) : nullptr;
    if (!entries)
        return names;
    listing.release();
    while (const dirent *entry = readdir(entries)) {
        const std::string_view name = entry->d_name;
        struct stat info {};
        if (name != "." && name != ".." && fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            (info.st_mode & S_IFMT) == type)
            names.emplace_back(name);
    }
    closedir(entries);
    return names;
}

// Any user of the share can put a link in place of the database folder; it is never followed.
void reset_database_of(const std::string &folder) {
    const std::string database = folder + "/.AppleDB";
    const Fd opened = open_fd(database, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!opened)
        return;
    for (const std::string &file : entries_of_type(opened.get(), S_IFREG))
        unlinkat(opened.get(), file.c_str(), 0);
    rmdir(database.c_str());
}

std::vector<std::string> sub_folders(const std::string &folder) {
    std::vector<std::string> folders;
    if (const Fd opened = open_fd(folder, O_RDONLY | O_DIRECTORY))
        for (const std::string &name : entries_of_type(opened.get(), S_IFDIR))
            folders.push_back(fmt::format("{}/{}", folder, name));
    return folders;
}

bool keeps_databases(std::string_view share) {
    return equals_ignoring_case(share, "printers") || equals_ignoring_case(share, "home");
}

} // namespace

int Is_Appletalk_Enabled() { return afp_enabled.get(); }
int Is_Appletalk_DHX2_Enabled() { return dhx2_enabled.get(); }

int Enable_Appletalk(int on) {
    App_Post_Process("afp", on ? "start" : "stop");
    if (!afp_enabled.set(on != 0))
        return -EIO;
    return (on ? restart_appletalk() : stop_appletalk()) ? 0 : -1;
}

int Enable_Appletalk_DHX2(int on) { return dhx2_enabled.set(on != 0) ? 1 : -EINTR; }

int Is_AFP_Use_Splice() { return use_splice.get(); }
int Enable_AFP_Use_Splice(int on) { return use_splice.set(on != 0); }

int Get_Appletalk_Default_Zone(char *buf, int size) {
    if (!buf || size < 1)
        return -EINTR;
    return default_zone.copy_to(buf, size) ? 0 : -EINTR;
}

int Set_Appletalk_Default_Zone(const char *zone) { return zero_or_eio(default_zone.set(zone)); }

int is_appletalk_started() { return afpd.is_running(); }
int Is_Appletalk_Started() { return is_appletalk_started(); }

// Without a cluster the script runs detached, so that the caller does not wait for the restart.
int restart_appletalk() {
    if (HA_Is_Enabled())
        return HA_Restart_Services_By_Pacemaker(HA_SERVICE_AFP) == 0;
    return Command{"/etc/init.d/atalk.sh", "restart"}.detach().succeeded();
}

int Restart_Appletalk() { return restart_appletalk(); }
int stop_appletalk() { return afp.stop() == 0; }
int Stop_Appletalk() { return stop_appletalk(); }
int reload_appletalk() { return init_script(afp.script, "reload").succeeded(); }

int set_appletalk_codepage(const char *) { return 0; }

int AFP_Reset_AppleDB() {
    if (keep_appledb.get())
        return 0;
    for (const SMB_SHARE_INFO &share : ShareChain{SMB_Get_Share_Info()}) {
        if (keeps_databases(share.name) || Is_Share_MSDFS_Root(share.name))
            continue;
        if (equals_ignoring_case(share.name, "homes"))
            for (const std::string &home : sub_folders(share.path))
                reset_database_of(home);
        reset_database_of(share.path);
    }
    return 0;
}

int Is_ZSpotlight_Enabled() {
    const std::string value = spotlight_enabled.get();
    return equals_ignoring_case(value, "TRUE") || equals_ignoring_case(value, "YES") ||
           leading_int(value) != 0;
}

int Tracker_Reset_DB() { return tracker_did("-r"); }
int Tracker_Restart() { return tracker_did("-t"); }
int Tracker_Pause() { return tracker_did("-p"); }
int Tracker_Resume() { return tracker_did("-u"); }

int Tracker_Reset_Folder(const char *folder) {
    if (!folder)
        return -1;
    return Command{tracker, "-i", folder}.run().succeeded() ? 0 : -1;
}
