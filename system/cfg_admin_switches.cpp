#include <ostra/system/front_panel.h>

#include "core/ini_file.h"
#include "core/keys/main_conf.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/text.h"

#include <ostra/platform/hardware.h>
#include <unistd.h>

using namespace ostra;

namespace {

// What the hardware daemon is asked to do with the disk-size check.
constexpr int start_size_check = 3;
constexpr int stop_size_check = 4;

constexpr Switch configured = keys::configured.as_switch(Default::off, OnWhen::is_true);
constexpr Switch reset_password_switch =
    keys::reset_password_switch.as_switch(Default::on, OnWhen::not_false);
constexpr Switch password_changed{"Misc", "Password Changed", Default::off, OnWhen::is_true};
constexpr Switch private_home{"Security", "Create Private Home", Default::off, OnWhen::is_true};
constexpr Text private_home_root{"Security", "Private Home Root"};
constexpr Switch network_stop = keys::stop_network_services.as_switch(Default::on, OnWhen::boolean);
constexpr Switch standby_enabled{"MISC", "Disk StandBy Timeout Enable", Default::off, OnWhen::not_false};
constexpr Number standby_timeout = keys::standby_timeout.as_number(0);
constexpr Switch write_cache{"MISC",           "Enable Write Cache", Default::off,
                             OnWhen::non_zero, main_config,          one_zero};
constexpr Switch setting_after_boot{"MISC",           "Setting After Boot", Default::off,
                                    OnWhen::non_zero, main_config,          one_zero};
constexpr Switch autorun{"MISC", "Autorun", Default::off, OnWhen::boolean};

// hdparm counts in units of 5 seconds up to 20 minutes, and above that in units of 30 minutes from 240.
int standby_value(int minutes) {
    if (minutes == 0)
        return 0;
    return minutes <= 20 ? minutes * 12 : minutes / 30 + 240;
}

} // namespace

int Get_Admin_Configured_Status() { return configured.get(); }
int Set_Admin_Configured_Status(int on) { return configured.set(on); }
int Get_Admin_Password_Changed() { return password_changed.get(); }
int Set_Admin_Password_Changed(int on) { return password_changed.set(on); }
int Is_Reset_Password_Switch_Enabled() { return reset_password_switch.get(); }
int Enable_Reset_Password_Switch(int on) { return reset_password_switch.set(on); }
int Get_Private_Home_Root_Path(char *buffer, int size) {
    if (!buffer || !private_home.get())
        return 0;
    private_home_root.copy_to(buffer, size);
    return 1;
}

int Set_Private_Home_Root_Path(const char *path) {
    if (or_empty(path).empty())
        return private_home.set(false);
    if (has_line_break(path))
        return 0;
    // The switch and its folder in one replacement, so that no reader sees the one without the other.
    IniFile config = IniFile::for_writing(main_config);
    private_home.set(config, true);
    private_home_root.set(config, path);
    return config.save();
}

int is_netstop_enabled() { return network_stop.get(); }
int set_netstop_enable(int on) { return network_stop.set(on); }
int IsStandbyEnable() { return standby_enabled.get(); }
int GetStandbyTimeout() { return standby_timeout.get(); }

int SetStandbyTimeout(const char *device, int minutes) {
    if (!device || looks_like_option(device) || minutes < 0)
        return -1;
    return Command{"/sbin/hdparm", "-S", standby_value(minutes), device}.run().exit_status();
}

int Is_Enable_Write_Cache() { return write_cache.get(); }
int Enable_Write_Cache(int on) { return write_cache.set(on == 1); }
int Is_Setting_After_Boot() { return setting_after_boot.get(); }
int Set_Setting_After_Boot(int on) { return setting_after_boot.set(on == 1); }
int Is_Autorun_Enabled() { return autorun.get(); }
int Enable_Autorun(int on) { return autorun.set(on); }

int Enable_Check_HD_Size(int interval, int) {
    if (interval >= 0) {
        Util_Send_Message(stop_size_check, 0, 0, 0);
        sleep(1);
        Util_Send_Message(start_size_check, 0, 0, 0);
    }
    return 0;
}

int Disable_Check_HD_Size() { return Util_Send_Message(stop_size_check, 0, 0, 0); }

void Set_Speaker(int) {}
