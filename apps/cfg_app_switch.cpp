#include <ostra/apps/app_switch.h>

#include "apps/packages.h"
#include "core/file_edit.h"
#include "core/ini_file.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <fmt/core.h>

using namespace ostra;

namespace {

constexpr char update_pkg[] = "/mnt/HDA_ROOT/update_pkg/";
constexpr char default_config[] = "/etc/default_config/Ostra.conf";
constexpr char imrd[] = "/etc/init.d/ImRd.sh";
constexpr char btd[] = "/etc/init.d/btd.sh";
constexpr char bt_scheduler[] = "/etc/init.d/bt_scheduler.sh";
constexpr char hd_share_folder[] = "/etc/init.d/HD_ShareFolder.sh";

/// How the firmware ships an app, and where it keeps its state.
struct App {
    const char *package;      ///< its package, and the section of its app flag
    const char *main_section; ///< where the main configuration keeps its "Enable"
    Default enabled_by_default;
    const char *argument; ///< of the built-in script
    const char *archive;  ///< of the built-in form, in update_pkg; null for none
    const char *web_path;
    const char *logo_key; ///< in [Index]
    Default logo_by_default;
};

constexpr App multimedia{
    .package = "MultimediaVelk",
    .main_section = "ZPHOTO",
    .enabled_by_default = Default::on,
    .argument = "mmvelk",
    .archive = "MVV2.tgz",
    .web_path = "/MVV2/",
    .logo_key = "Zphoto_LOGO",
    .logo_by_default = Default::on,
};
constexpr App music{
    .package = "MusicVelk",
    .main_section = "MUSICVELK",
    .enabled_by_default = Default::off,
    .argument = "musicvelk",
    .archive = "musicvelk.tgz",
    .web_path = "/musicvelk/",
    .logo_key = "ZMUSICVELK_LOGO",
    .logo_by_default = Default::on,
};
constexpr App video{
    .package = "VideoVelk",
    .main_section = "VIDEOVELK",
    .enabled_by_default = Default::off,
    .argument = "videovelk",
    .archive = nullptr,
    .web_path = "/videovelk/",
    .logo_key = "VIDEOVELK_LOGO",
    .logo_by_default = Default::on,
};
constexpr App photo{
    .package = "PhotoVelk",
    .main_section = "PHOTOVELK",
    .enabled_by_default = Default::on,
    .argument = "photovelk2",
    .archive = "photovelk2.tgz",
    .web_path = "/photovelk/",
    .logo_key = "ZPHOTOVELK_LOGO",
    .logo_by_default = Default::off,
};
constexpr App download{
    .package = "DownloadVelk",
    .main_section = "BTDownload",
    .enabled_by_default = Default::off,
    .argument = nullptr,
    .archive = "DVv3.tgz",
    .web_path = nullptr,
    .logo_key = "Zdownlod_LOGO",
    .logo_by_default = Default::on,
};
constexpr char video_pro[] = "VideoVelkPro";

constexpr Key main_enable{"", "Enable"};
constexpr Key logo{"Index", ""};
constexpr Number bg_hour = Key{"ZPHOTO", "BG_HOUR"}.as_number(3);
constexpr Number bg_minute = Key{"ZPHOTO", "BG_MINUTE"}.as_number(0);
constexpr Key use_sys_account{"", "UseSysAccount"};
constexpr Switch public_album = Key{"PHOTOVELK", "PubEnable"}.as_switch(Default::off, OnWhen::is_true);
constexpr Key mvv2_support_key{"ZPHOTO", "MVV2_SUPPORT", default_config};
constexpr Switch mvv2_support = mvv2_support_key.as_switch(Default::off, OnWhen::not_false);
constexpr Text dv_version = Key{"BTDownload", "Version", default_config}.as_text("1.0");

Switch main_switch(const App &app) {
    return main_enable.in(app.main_section).as_switch(app.enabled_by_default, OnWhen::is_true);
}
Switch logo_switch(const App &app) {
    return logo.named(app.logo_key).as_switch(app.logo_by_default, OnWhen::is_true);
}

/// The app flag of `app` is on and `package` (its own, unless an edition's) is installed.
bool is_package(const App &app, const char *package = nullptr) {
    return keys::app_is_package.in(app.package).as_switch(Default::off, OnWhen::is_true).get() &&
           Is_ZPKG_Installed(package ? package : app.package);
}

bool package_folder_exists(const char *package) {
    const std::string folder = keys::zpkg_install_path.in(package).as_text("null").get();
    return is_usable_path(folder) && exists(folder);
}

bool is_workable(const App &app) {
    if (is_package(app))
        return package_folder_exists(app.package);
    return app.archive && exists(std::string{update_pkg} + app.archive);
}

bool edition_workable(const char *package) {
    return is_package(video, package) && package_folder_exists(package);
}

/// The registry's flag when the app is a package, copied into the main flag when they differ.
bool follow_registry(const App &app, const char *package) {
    return package ? ostra::follow_registry(main_switch(app), package) : main_switch(app).get();
}

int is_enabled(const App &app) {
    return is_workable(app) && follow_registry(app, is_package(app) ? app.package : nullptr);
}

/// The script that starts and stops the app: the package's own, or the built-in one.
struct Script {
    std::string path;
    const char *argument = nullptr;

    Outcome run(const char *action) const {
        return argument ? Command{path, argument, action}.run() : Command{path, action}.run();
    }
};

/// Stores the new state, the registry's first, and gives the script to restart the app with.
std::optional<Script> store_switch(const App &app, const char *package, bool on) {
    Script script{imrd, app.argument};
    if (is_package(app, package)) {
        if (!registry_switch(package).set(on))
            return std::nullopt;
        if (const std::string shell = keys::zpkg_shell.in(package).as_text("null").get();
            is_usable_path(shell))
            script = {shell};
    }
    if (!main_switch(app).set(on))
        return std::nullopt;
    return script;
}

int switch_app(const App &app, const char *package, int on) {
    const auto script = store_switch(app, package, on);
    if (!script)
        return -EIO;
    const Outcome stopped = script->run("stop");
    return on ? script->run("start").wait_status() : stopped.wait_status();
}

int web_path(const App &app, char *buf, int size) {
    if (!buf || size < 1)
        return -1;
    std::string path = is_package(app) ? keys::zpkg_web_ui.in(app.package).as_text().get() : "";
    return copy_text(buf, size, path.empty() ? app.web_path : path);
}

int logo_shown(const App &app) { return logo_switch(app).get(); }
int show_logo(const App &app, int on) { return zero_or_eio(logo_switch(app).set(on)); }

/// The pages of each app that say whether it logs in with the system's accounts.
constexpr std::pair<const char *, const char *> account_pages[] = {
    {"MUSICVELK", "/mnt/ext/opt/musicvelk/api/libs/inc_common.php"},
    {"PHOTOVELK", "/mnt/ext/opt/photovelk2/api/libs/inc_common.php"},
};

void tell_pages(std::string_view section, int value) {
    for (const auto &[page_section, page] : account_pages) {
        if (section != page_section || !exists(page))
            continue;
        const std::string definition = fmt::format("define('USESYSACCOUNT','{}');", value);
        (void)edit_lines(page, [&](std::string_view line) -> std::optional<std::string> {
            if (line.starts_with("define") && line.find("USESYSACCOUNT") != std::string_view::npos)
                return definition;
            return std::string{line};
        }); // the setting stands whatever the page does
    }
}

} // namespace

int Enable_Zphoto(int on) { return switch_app(multimedia, multimedia.package, on); }
int Enable_MusicVelk(int on) { return switch_app(music, music.package, on); }
int Enable_PhotoVelk(int on) { return switch_app(photo, photo.package, on); }
int Enable_VideoVelkPro(int on) { return switch_app(video, video_pro, on); }

int Enable_VideoVelk(int on) {
    const auto script = store_switch(video, video.package, on);
    if (!script)
        return -EIO;
    (void)script->run("stop");
    if (on)
        (void)script->run("start");
    return Enable_VideoVelkPro(on);
}

int Enable_Zdownload(int on) {
    std::optional<std::string> shell;
    if (is_package(download)) {
        if (!registry_switch(download.package).set(on))
            return -EIO;
        if (std::string path = keys::zpkg_shell.in(download.package).as_text("null").get();
            is_usable_path(path))
            shell = std::move(path);
    }
    if (!main_switch(download).set(on))
        return -EIO;
    const char *action = on ? "start" : "stop";
    if (shell) {
        (void)Command{*shell, action}.run();
        return 0;
    }
    // The scheduler stops first and starts last.
    for (const char *script : on ? std::array{btd, bt_scheduler} : std::array{bt_scheduler, btd})
        (void)Command{script, action}.run();
    return 0;
}

int Is_Zphoto_Enabled() { return is_enabled(multimedia); }
int Is_MusicVelk_Enabled() { return is_enabled(music); }
int Is_PhotoVelk_Enabled() { return is_enabled(photo); }
int Is_Zdownload_Enabled() { return is_enabled(download); }

int Is_VideoVelk_Enabled() {
    if (!Is_VideoVelk_Workable() && !Is_VideoVelkPro_Workable())
        return 0;
    const bool flag_on =
        keys::app_is_package.in(video.package).as_switch(Default::off, OnWhen::is_true).get();
    const char *package = !flag_on                           ? nullptr
                          : Is_ZPKG_Installed(video.package) ? video.package
                          : Is_ZPKG_Installed(video_pro)     ? video_pro
                                                             : nullptr;
    return follow_registry(video, package);
}

int Is_MVV2_Workable() {
    return is_workable(multimedia) && exists("/usr/bin/ffmpeg") && exists("/usr/local/apache/bin/php");
}
int Is_MusicVelk_Workable() { return is_workable(music); }
int Is_PhotoVelk_Workable() { return is_workable(photo); }
int Is_DV_Workable() { return Is_DVV3_Supported() && is_workable(download); }
int Is_VideoVelk_Workable() { return edition_workable(video.package); }
int Is_VideoVelkPro_Workable() { return edition_workable(video_pro); }

int Get_MVV2_URL(char *buf, int size) { return web_path(multimedia, buf, size); }
int Get_MusicVelk_URL(char *buf, int size) { return web_path(music, buf, size); }
int Get_VideoVelk_URL(char *buf, int size) { return web_path(video, buf, size); }
int Get_PhotoVelk_URL(char *buf, int size) { return web_path(photo, buf, size); }

int Is_Zphoto_LOGO_Enabled() { return logo_shown(multimedia); }
int Is_MusicVelk_LOGO_Enabled() { return logo_shown(music); }
int Is_VideoVelk_LOGO_Enabled() { return logo_shown(video); }
int Is_PhotoVelk_LOGO_Enabled() { return logo_shown(photo); }
int Is_Zdownlod_LOGO_Enabled() { return logo_shown(download); }
int Enabled_Zphoto_LOGO(int on) { return show_logo(multimedia, on); }
int Enabled_MusicVelk_LOGO(int on) { return show_logo(music, on); }
int Enabled_VideoVelk_LOGO(int on) { return show_logo(video, on); }
int Enabled_PhotoVelk_LOGO(int on) { return show_logo(photo, on); }
int Enabled_Zdownload_LOGO(int on) { return show_logo(download, on); }

int Is_MVV2_Supported() { return mvv2_support.get(); }
int Is_DVV2_Supported() { return dv_version.get().starts_with("2."); }
int Is_DVV3_Supported() { return 1; }

int Is_PublicPhotoVelk_Enabled() { return public_album.get(); }
int Enabled_PublicPhotoVelk(int on) { return zero_or_eio(public_album.set(on)); }

int MMScan_Schedule() { return Command{imrd, "mmscan_schedule"}.run().wait_status(); }

int Set_ImRd_Run_Time(int hour, int minute) {
    IniFile config = IniFile::for_writing(main_config);
    bg_hour.set(config, hour);
    bg_minute.set(config, minute);
    return zero_or_eio(config.save());
}

int Get_ImRd_Run_Time(int *hour, int *minute) {
    store(hour, bg_hour.get());
    store(minute, bg_minute.get());
    return !minute ? 12 : !hour ? 1 : 0;
}

int Is_App_Supported(const char *name) {
    return name && keys::app_disabled.named(name).as_number(0).get() == 0;
}

int Is_Use_Sys_Account(const char *section) {
    return section && use_sys_account.in(section).as_number(0).get() == 1;
}

int Use_Sys_Account(const char *section, int value) {
    if (!section)
        return -EINVAL;
    if (!use_sys_account.in(section).as_number(0).set(value))
        return -EIO;
    tell_pages(section, value);
    return 0;
}

int Enable_HDVelk(int on) {
    if (exists(hd_share_folder)) {
        for (const char *share : {"Download", "Multimedia", "Recordings"})
            (void)Command{hd_share_folder, on ? "addShare" : "delShare", share}.run();
    } else if (const auto shell = enabled_package_shell("HD_Velk")) {
        (void)run_package_shell(*shell, "restart");
    }
    return 0;
}

int Enable_HDVelk_by_ShareFolder(int on, const char *share) {
    if (exists(hd_share_folder)) {
        Command command{hd_share_folder, on ? "addShare" : "delShare"};
        if (share) // the runner's list ends at a NULL
            command.add(share);
        (void)command.run();
    }
    return 0;
}
