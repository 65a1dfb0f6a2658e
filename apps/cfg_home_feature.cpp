#include <ostra/apps/dlna.h>
#include <ostra/apps/home_feature.h>
#include <ostra/apps/media_library.h>

#include "apps/packages.h"
#include "core/file_edit.h"
#include "core/ini_file.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/scope_exit.h"

#include <fcntl.h>

using namespace ostra;

namespace {

constexpr char marker[] = "/tmp/.hf_woking";
constexpr char function_switches[] = "/etc/config/.funcSwitch.conf";
constexpr char console_package[] = "Vontara";
constexpr char hd_package[] = "HD_Velk";
constexpr char dj_package[] = "djVelk";
constexpr char zpkg_cli[] = "/sbin/zpkg_cli";
constexpr char main_page[] = "/home/httpd/cgi-bin/main.html";
constexpr std::string_view settings_query = "user-settings.js?";

/// The media packages that follow the feature, in the order they are switched.
constexpr const char *media_packages[] = {"MusicVelk", "PhotoVelk",  "VideoVelkPro",
                                          "Tavrik",    "ZuNelaCore", "Velisto"};
/// The packages that the firmware ships disabled until the feature is on.
constexpr const char *disabled_by_default[] = {"PhotoVelk", "MusicVelk", "VideoVelkPro"};
/// The features that the feature brings, as the flags of [DISABLE] name them.
constexpr const char *feature_flags[] = {"musics", "photos", "zmultimedia", "videos", "upnp", "mediaLibrary"};
constexpr char home_feature_flag[] = "HomeFeature";

constexpr Key switched_off{"DISABLE", "", function_switches, Via::field};
constexpr Switch home_feature_disabled =
    keys::app_disabled.named(home_feature_flag).as_switch(Default::off, OnWhen::non_zero, one_zero);

/// A web file in use, with its variants for the feature on and off parked beside it.
struct WebFile {
    const char *in_use;
    const char *home;
    const char *plain;
    /// The variant's name in the query that loads the file, when a page names it.
    bool named_in_main_page;
};
constexpr WebFile web_files[] = {
    {"/home/httpd/cgi-bin/apps/quick_start", "/home/httpd/cgi-bin/apps/quick_start_home",
     "/home/httpd/cgi-bin/apps/quick_start_smb", false},
    {"/home/httpd/cgi-bin/user-settings.js", "/home/httpd/cgi-bin/user-settings.js.home",
     "/home/httpd/cgi-bin/user-settings.js.smb", true},
};

/// Puts the wanted variant in use and parks the other. A failed second move undoes the first, so that
/// both files stay as they were. Returns false when a file was missing.
bool swap_in(const char *in_use, const char *wanted, const char *parked) {
    if (!exists(wanted) || !exists(in_use))
        return false;
    if (move_file(in_use, parked) && !move_file(wanted, in_use))
        (void)move_file(parked, in_use); // nothing else can be done for it
    return true;
}

/// Names the variant in the query of the page that loads the settings script: the text from the query's
/// start up to the line's last "=".
void name_variant(std::string_view variant) {
    if (!exists(main_page))
        return;
    const std::string query = std::string{settings_query} + std::string{variant} + "=";
    (void)edit_lines(main_page, [&](std::string_view line) -> std::optional<std::string> {
        const size_t start = line.find(settings_query);
        const size_t last = line.rfind('=');
        if (start == std::string_view::npos || last == std::string_view::npos || last < start)
            return std::string{line};
        return std::string{line.substr(0, start)} + query + std::string{line.substr(last + 1)};
    }); // the switch goes on whatever became of the page
}

void switch_web_files(bool on) {
    for (const WebFile &file : web_files) {
        const bool swapped =
            on ? swap_in(file.in_use, file.home, file.plain) : swap_in(file.in_use, file.plain, file.home);
        if (swapped && file.named_in_main_page)
            name_variant(on ? "home" : "smb");
    }
}

/// The flags of [DISABLE]: first the app flags', then the function switches', and the feature's own last.
void write_flags(bool on) {
    const int value = on ? 0 : 1;
    IniFile app_flags = IniFile::for_writing(keys::application_conf);
    for (const char *flag : feature_flags)
        app_flags.set(keys::app_disabled.section, flag, value);
    (void)app_flags.save(); // the switch goes on whatever each write did
    IniFile switches = IniFile::for_writing(function_switches);
    for (const char *flag : feature_flags)
        switches.set(switched_off.section, flag, value);
    switches.set(switched_off.section, home_feature_flag, value);
    (void)switches.save();
    (void)home_feature_disabled.set(!on);
}

void switch_media_packages(bool on) {
    for (const char *package : media_packages)
        if (Is_ZPKG_Installed(package))
            (void)Command{zpkg_cli, on ? "--enable" : "--disable", package}.run();
}

void switch_media(bool on) {
    if (on) {
        for (const char *package : disabled_by_default)
            Unset_ZPKG_Disable_by_Default(package);
        (void)Enable_MediaLib_Transcode_Server(1);
        (void)Enable_MediaLib(1);
        switch_media_packages(true);
    } else {
        switch_media_packages(false);
        (void)Enable_MediaLib(0);
        (void)Enable_MediaLib_Transcode_Server(0);
        (void)Enable_TwonkyMedia(0);
        (void)Restart_TwonkyMedia();
    }
}

void stop_dj_app() {
    if (!Is_ZPKG_Installed(dj_package))
        return;
    const auto package = PackageInfo::of(dj_package);
    const auto shell = package ? package->shell() : std::nullopt;
    if (!shell)
        return;
    (void)keys::zpkg_enable.in(dj_package).as_switch(Default::off, OnWhen::is_true).set(false);
    (void)run_package_shell(*shell, "stop");
}

} // namespace

int Is_Home_Feature_Optional() { return keys::home_feature_optional.as_number(0).get() == 1; }
int Is_Home_Feature_Hidden() { return !Is_ZPKG_Installed(console_package); }
int Is_Home_Feature_Working() { return exists(marker); }

int Enable_Home_Feature(int on) {
    // The marker lies in a folder that anyone may write to: what stands at its name gives way, and nothing
    // there is followed or waited on.
    (void)remove_file(marker);
    const Fd marked{::open(marker, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644)};
    const ScopeExit unmark{[] { (void)remove_file(marker); }};
    if (!marked)
        return -1;
    if (!create_if_missing(function_switches, 0644))
        return -1;

    if (on)
        Create_Home_Feature_Share();
    switch_web_files(on);
    write_flags(on);
    switch_media(on);
    if (const auto shell = enabled_package_shell(hd_package))
        (void)run_package_shell(*shell, "restart");
    if (!on)
        stop_dj_app();
    return 0;
}
