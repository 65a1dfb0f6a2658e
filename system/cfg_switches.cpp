#include <ostra/system/switches.h>

#include "core/file_edit.h"
#include "core/keys/main_conf.h"
#include "core/setting.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"

using namespace ostra;

namespace {

constexpr Switch buzzer_warning = keys::buzzer_warning.as_switch(Default::on, OnWhen::not_false);
constexpr Switch buzzer_warning_now = buzzer_warning.in_file("/root/.buzzer_warnning.conf");
constexpr Switch redundant_power{"System", "Redundant Power Enable", Default::off, OnWhen::not_false};
constexpr Number write_app_log{"System", "Write App Log", 0};

constexpr char desktop_environment[] = "/home/httpd/cgi-bin/js/zox-core-env.js";

constexpr bool continues_a_name(char c) { return is_letter_or_digit(c) || c == '_'; }

/// Replaces each `from` that begins a name of its own, so that switching "photo" leaves "myphoto" alone.
std::string replace_entries(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    size_t copied = 0;
    for (size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, at)) {
        if (at > 0 && continues_a_name(text[at - 1])) {
            ++at;
            continue;
        }
        result.append(text.substr(copied, at - copied)).append(to);
        at = copied = at + from.size();
    }
    return result.append(text.substr(copied));
}

} // namespace

int is_buzzerwar_enabled() { return buzzer_warning.get(); }
int set_buzzerwar_enable(int on) { return zero_or_eio(buzzer_warning.set(on)); }
int is_buzzerwar_ram_enabled() { return buzzer_warning_now.get(); }
int set_buzzerwar_ram_enable(int on) { return zero_or_eio(buzzer_warning_now.set(on)); }

int is_redundant_power_enabled() { return redundant_power.get(); }
int enable_redundant_power(int on) { return zero_or_eio(redundant_power.set(on)); }

int IsAppLogEnabled() { return write_app_log.get(); }
int EnableAppLog() { return write_app_log.set(1); }
int DisableAppLog() { return write_app_log.set(0); }

int Set_ZOX_Core_Env_Js(const char *name, int value) {
    if (!name)
        return -1;
    const std::string on = std::string{name} + ":true,", off = std::string{name} + ":false,";
    // The switch answers 0 whether or not the page's file could be changed, as its callers have it.
    if (exists(desktop_environment))
        (void)edit_file(desktop_environment, [&](std::string_view text) {
            return value > 0 ? replace_entries(text, off, on) : replace_entries(text, on, off);
        });
    return 0;
}

int Clean_AutoRun_Sh() {
    Command{"/etc/init.d/init_disk.sh", "mount_flash_config"}.run();
    // The result is that of the last command; a script that is not there needs no removing.
    (void)remove_file("/tmp/nasconfig_tmp/autorun.sh");
    return Command{"/etc/init.d/init_disk.sh", "umount_flash_config"}.run().exit_status();
}
