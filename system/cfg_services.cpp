#include <ostra/system/services.h>

#include "core/service.h"
#include "core/setting.h"
#include "support/file.h"
#include "support/text.h"

#include <ostra/platform/board.h>
#include <ostra/platform/cluster.h>
#include <ostra/platform/locks.h>
#include <ostra/platform/log.h>

using namespace ostra;

namespace {

constexpr char service_set_script[] = "/etc/init.d/services.sh";
constexpr char forced_shutdown_script[] = "/etc/init.d/force_shutdown.sh";
constexpr Text shutdown_time{"shutdown", "shutdown_time", "0", "/etc/system_info"};

enum class Set { whole, noshare, background, roaming };

struct ServiceSet {
    Set set;
    const char *start;
    const char *stop;
};

constexpr ServiceSet whole_set{Set::whole, "start", "stop"};
constexpr ServiceSet noshare_set{Set::noshare, "start noshare", "stop noshare"};
constexpr ServiceSet background_set{Set::background, "start noshare background", "stop noshare background"};
constexpr ServiceSet roaming_set{Set::roaming, "start roaming", "stop roaming"};

/// Runs the service-set script, with its output in the service log when the platform keeps one.
void run_service_set(const ServiceSet &services, const char *argument) {
    const bool to_log = LM_Is_Enabled() || (services.set == Set::background && HA_Is_Enabled());
    const std::string line = std::string{service_set_script} + " " + argument;
    if (to_log) {
        LM_Service_Redirect_Output(line.c_str());
        return;
    }
    const auto words = split_words(line, blanks);
    Command{std::vector<std::string>{words.begin(), words.end()}}.run();
}

int start_set(const ServiceSet &services) {
    const int share_lock = NAS_Lock_Share_File();
    run_service_set(services, services.start);
    NAS_Unlock_Share_File(share_lock);
    if (services.set == Set::background)
        Command{"/etc/init.d/check_service_noshare_run", "start", "noshare"}.run();
    init_script_if_present("avahi.sh", "reload");
    if (services.set == Set::noshare)
        init_script_if_present("enc_migrate.sh", "start");
    Command{"/etc/init.d/rsyncd.sh", "start"}.detach();
    return 0;
}

int stop_set(const ServiceSet &services) {
    const int share_lock = NAS_Lock_Share_File();
    if (services.set == Set::noshare)
        init_script_if_present("enc_migrate.sh", "stop");
    run_service_set(services, services.stop);
    NAS_Unlock_Share_File(share_lock);
    if (services.set == Set::background)
        Command{"/etc/init.d/check_service_noshare_run", "stop", "noshare"}.run();
    init_script("rsyncd.sh", "stop");
    return 0;
}

struct PowerAction {
    bool reboot;
    const char *panel_state;
    const char *tool;
};

constexpr PowerAction restart{true, "4", "/sbin/reboot"};
constexpr PowerAction power_off{false, "3", "/sbin/poweroff"};

int go_down(const PowerAction &action, const char *caller) {
    if (HA_Is_Enabled()) {
        ZHA_TRACE(8,
                  action.reboot ? "%s:%d Machine is goint to reboot...\n"
                                : "%s:%d Machine is goint to poweroff...\n",
                  caller, __LINE__);
        HA_Before_Poweroff(action.reboot ? 1 : 0);
    }
    GPIO_Enable_Power_LED_BLINK(0, 1);
    Command{"/sbin/lcd_tool", "-s", action.panel_state}.keep_output().run();
    return Command{action.tool}.keep_output().run().wait_status();
}

/// Like "/bin/echo WORD > FILE 2>/dev/null": the raw wait status of a shell that could or could not write.
int echo_into(ZString path, std::string_view word) {
    return write_file(path, std::string{word} + "\n") ? 0 : 1 << 8;
}

} // namespace

int Start_Services() { return start_set(whole_set); }
int Stop_Services() { return stop_set(whole_set); }
int Start_noshareServices() { return start_set(noshare_set); }
int Stop_noshareServices() { return stop_set(noshare_set); }
int Start_noshareServices_background() { return start_set(background_set); }
int Stop_noshareServices_background() { return stop_set(background_set); }
int Start_Services_Roaming() { return start_set(roaming_set); }
int Stop_Services_Roaming() { return stop_set(roaming_set); }

int start_stunnel() { return init_script("stunnel.sh", "start").wait_status(); }
int stop_stunnel() { return init_script("stunnel.sh", "stop").wait_status(); }

long Get_Shutdown_Time() { return static_cast<long>(std::strtoul(shutdown_time.get().c_str(), nullptr, 0)); }

int Get_Shutdown_Type() {
    if (exists("/var/zfunc/poweroff"))
        return 1;
    return exists("/var/zfunc/reboot") ? 0 : -1;
}

int Force_Shutdown_System(int n) {
    if (!exists(forced_shutdown_script))
        return -1;
    return Command{forced_shutdown_script, n}.run().exit_status();
}

int Restart_System() { return go_down(restart, __func__); }
int Shutdown_System() { return go_down(power_off, __func__); }

int Sleep_System(int mode) {
    if (const int locked = Is_System_Update_Locked())
        return locked;
    const int suspended = init_script("s3_callback.sh", "suspend").wait_status();
    switch (mode) {
    case 3:
        return echo_into("/sys/power/state", "mem");
    case 4:
        return echo_into("/sys/power/state", "disk");
    default:
        return suspended;
    }
}
