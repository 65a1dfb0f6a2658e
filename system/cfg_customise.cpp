#include <ostra/system/customise.h>

#include "core/setting.h"
#include "support/c_api.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/path.h"
#include "support/replace_file.h"
#include "system/tool_output.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostra;

char custom_conf[260];
const char runtime_custom_conf[] = "/tmp/customise.conf";

namespace {

constexpr char mount_point[] = "/tmp/.customise";
constexpr char hardware_tool[] = "/sbin/hal_app";
// The keys of [Customise], in the run-time copy; the partition's file holds the same keys.
constexpr Key model_name{"Customise", "Model_Name", runtime_custom_conf};
constexpr char first_line_of_settings[] = "#Customise configure file.\n";
// Partition 6 of the boot disk holds the customisation.
constexpr char partition_number[] = "6";

// A logo of the partition and where the web server shows it.
struct LogoPlace {
    const char *stem;
    const char *target;
    const char *link; ///< another name of the target, or null
    Key key;
};

constexpr LogoPlace login_page{"front_page_logo", "/home/httpd/cgi-bin/images/desktop/logo_login.png",
                               "/home/httpd/ajax_obj/images/logo.png", model_name.named("Front_Page_Logo")};
constexpr LogoPlace desktop{"admin_page_logo", "/home/httpd/cgi-bin/images/desktop/logo_wallpaper.png",
                            nullptr, model_name.named("Admin_Page_Logo")};

std::string on_partition(std::string_view name) { return fmt::format("{}/{}", mount_point, name); }

// The extension of the file's own name, with its ".".
std::string_view extension(std::string_view path) {
    const std::string_view name = base_name(path);
    const size_t dot = name.rfind('.');
    return dot == name.npos ? std::string_view{} : name.substr(dot);
}

void copy_to_runtime_settings();

/// Whether the run-time copy is a regular file of the library's own, which no other account can replace in
/// the sticky /tmp.
bool runtime_settings_are_own() { return is_own_regular_file(runtime_custom_conf); }

// Settings go to the run-time copy first; the result is that of the partition's file.
// The run-time copy's result does not count: the partition's file is the one that lasts. Anyone may have put
// a link or a file of their own at the copy's name in /tmp: that is replaced by a copy of the partition's
// settings, or by an empty file while the partition's are not known, before the setting is written.
int write_setting(const Key &key, const char *value) {
    if (!runtime_settings_are_own())
        copy_to_runtime_settings();
    if (!runtime_settings_are_own())
        (void)make_file_anew(runtime_custom_conf, O_WRONLY, 0644);
    if (runtime_settings_are_own())
        (void)key.store(value);
    return key.in_file(custom_conf).store(value);
}

int read_setting(const Key &key, char *buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    std::memset(buffer, 0, static_cast<size_t>(size));
    return key.copy_to(buffer, size);
}

int place_logo(const LogoPlace &place, const char *path) {
    if (!path || looks_like_option(path) || has_line_break(path))
        return -1;
    const std::string stored = std::string{place.stem}.append(extension(path));
    if (const std::string kept = on_partition(stored); path != kept && !copy_file(path, kept))
        return -1;
    if (path != std::string_view{place.target}) {
        if (!copy_file(path, place.target))
            return -1;
        if (place.link) {
            // Without the link that page shows the logo it came with, so a failure is not reported; nor is
            // a link that was not there to remove.
            (void)remove_file(place.link);
            [[maybe_unused]] const int linked = symlink(place.target, place.link);
        }
    }
    chmod(place.target, 0644);
    return write_setting(place.key, stored.c_str());
}

std::optional<std::string> partition() {
    if (access(hardware_tool, X_OK) == 0) {
        const std::string answer =
            tool_output(Command{hardware_tool, "--get_boot_pd", "port_id=0"}).value_or("");
        const auto words = split_words(answer);
        if (words.empty())
            return std::nullopt;
        return std::string{words.front()} + partition_number;
    }
    for (const char *device : {"/dev/mtdblock5", "/dev/sdx6"})
        if (open_fd(device, O_RDONLY))
            return device;
    return std::nullopt;
}

bool mount_partition(const std::string &device) {
    // Open to its owner only: the library writes the settings and logos into it by name, also when nothing
    // is mounted on it, where a link that another user put there would be followed.
    if (!is_folder(mount_point) && make_folders(mount_point, 0755))
        chmod(mount_point, 0755);
    return Command{"/bin/mount", device, mount_point}.run().exit_status() == 0;
}

// A logo named in the partition's settings is put in place when its picture is there. The name is that of a
// file on the partition: one that led elsewhere would show any file of the unit on the web pages.
void place_named_logo(const LogoPlace &place) {
    const std::string name = place.key.in_file(custom_conf).as_text().get();
    if (const std::string path = on_partition(name); is_plain_name(name) && exists(path))
        place_logo(place, path.c_str());
}

/// Copies the partition's settings to the run-time copy. Anyone may put a link of the copy's name into
/// /tmp, so such a link is replaced, not followed.
void copy_to_runtime_settings() {
    if (const auto content = read_file(custom_conf))
        (void)replace_file_not_linked(runtime_custom_conf, *content);
}

} // namespace

int Init_Custom_Flash() {
    const auto device = partition();
    if (!device)
        return -ENOMEM;
    if (!mount_partition(*device))
        return -EHOSTDOWN;
    copy_text(custom_conf, on_partition("customise.conf"));
    // A partition that takes no settings file is still mounted and usable: the getters then read their
    // defaults and no logo is named, so neither failure is reported.
    if (!exists(custom_conf))
        (void)replace_file(custom_conf, first_line_of_settings);
    copy_to_runtime_settings();
    place_named_logo(login_page);
    place_named_logo(desktop);
    return 0;
}

int Finish_Custom_Flash() { return Command{"/bin/umount", mount_point}.run().exit_status(); }

int Set_Custom_Model_Name(const char *name) { return write_setting(model_name, name); }
int Get_Custom_Model_Name(char *buffer, int size) { return read_setting(model_name, buffer, size); }
int Get_Custom_Front_Page_Logo(char *buffer, int size) { return read_setting(login_page.key, buffer, size); }
int Get_Custom_Admin_Page_Logo(char *buffer, int size) { return read_setting(desktop.key, buffer, size); }
int Set_Custom_Front_Page_Logo(const char *path) { return place_logo(login_page, path); }
int Set_Custom_Admin_Page_Logo(const char *path) { return place_logo(desktop, path); }
