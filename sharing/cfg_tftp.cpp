#include <ostra/sharing/tftp.h>

#include "core/keys/main_conf.h"
#include "core/service.h"
#include "sharing/render_tftp.h"
#include "sharing/smb_conf.h"
#include "support/c_api.h"
#include "support/path.h"
#include "support/replace_file.h"

#include <cstddef>
#include <cstring>
#include <ostra/system/app_hook.h>

using namespace ostra;

static_assert(sizeof(TFTP_CONF) == 2108 && offsetof(TFTP_CONF, Home) == 28 &&
              offsetof(TFTP_CONF, StartRange) == 2076);

namespace {

constexpr char section[] = "TFTP Server";
constexpr char opentftpd_ini[] = "/etc/opentftpd.ini";
constexpr char init_script_name[] = "opentftp.sh";

constexpr Switch enabled{section, "Enable", Default::off, OnWhen::affirmative};
constexpr Number port = keys::tftp_port.as_number(69);
constexpr Number allowed_mode{section, "Allowed mode", 0};
constexpr Number save_log{section, "Save Log", 0};
constexpr Number read_allowed{section, "Read", 1};
constexpr Number write_allowed{section, "Write", 0};
constexpr Number overwrite_allowed{section, "Overwrite", 0};
constexpr Text range_ends[] = {{section, "Start Range", "0.0.0.0"}, {section, "End Range", "0.0.0.0"}};
constexpr Text home_share{section, "Root Folder"};
constexpr Text home_folder{section, "Root Subfolder"};
constexpr Text log_share{section, "Log Folder"};
constexpr Text log_folder{section, "Log Subfolder"};

int copy_zeroed(const Text &setting, char *buffer, int size) {
    if (!buffer || size < 1)
        return -1;
    std::memset(buffer, 0, static_cast<size_t>(size));
    return setting.copy_to(buffer, size);
}

/// The folder of a share followed by a folder inside it; the slash is there even without one.
std::string folder_in_share(const Text &share, const Text &folder) {
    return share_path.in(share.get()).get() + '/' + folder.get();
}

/// Without a share to serve, the server would offer the whole system; so it would for a share whose folder
/// is not a whole path ("%H" or nothing), which the served folder would begin with.
bool serves_a_share() {
    const std::string share = home_share.get();
    return !share.empty() && share_path.in(share).get().starts_with('/') && !climbs_up(home_folder.get());
}

bool script_succeeds(const char *action) { return init_script(init_script_name, action).succeeded(); }

} // namespace

int Is_TFTP_Enable() { return enabled.get(); }
int Get_TFTP_PORT() { return port.get(); }
int Get_TFTP_Allowed_mode() { return allowed_mode.get(); }
int Get_TFTP_save_log() { return save_log.get(); }
int Get_TFTP_Read() { return read_allowed.get(); }
int Get_TFTP_Write() { return write_allowed.get(); }
int Get_TFTP_Overwrite() { return overwrite_allowed.get(); }
int Set_TFTP_PORT(int value) { return port.set(value); }
int Set_TFTP_Allowed_mode(int value) { return allowed_mode.set(value); }
int Set_TFTP_save_log(int value) { return save_log.set(value); }
int Set_TFTP_Read(int value) { return read_allowed.set(value); }
int Set_TFTP_Write(int value) { return write_allowed.set(value); }
int Set_TFTP_Overwrite(int value) { return overwrite_allowed.set(value); }

int Get_TFTP_Range(int which, char *buffer, int size) {
    if (buffer && size > 0)
        std::memset(buffer, 0, static_cast<size_t>(size));
    if (which != TFTP_RANGE_START && which != TFTP_RANGE_END)
        return -1;
    return copy_zeroed(range_ends[which], buffer, size);
}

int Set_TFTP_Range(int which, const char *address) {
    if (which != TFTP_RANGE_START && which != TFTP_RANGE_END)
        return 0;
    return range_ends[which].set(address);
}

int Get_TFTP_HOME(char *buffer, int size) { return copy_zeroed(home_share, buffer, size); }
int Get_TFTP_HOME_subfolder(char *buffer, int size) { return copy_zeroed(home_folder, buffer, size); }
int Get_TFTP_LOG(char *buffer, int size) { return copy_zeroed(log_share, buffer, size); }
int Get_TFTP_LOG_subfolder(char *buffer, int size) { return copy_zeroed(log_folder, buffer, size); }
int Set_TFTP_HOME(const char *share) { return home_share.set(share); }
int Set_TFTP_HOME_subfolder(const char *folder) { return home_folder.set(folder); }
int Set_TFTP_LOG(const char *share) { return log_share.set(share); }
int Set_TFTP_LOG_subfolder(const char *folder) { return log_folder.set(folder); }

void read_tftp_conf(TFTP_CONF *conf) {
    if (!conf)
        return;
    *conf = {};
    conf->Enable = Is_TFTP_Enable();
    conf->Port = Get_TFTP_PORT();
    conf->SaveLog = Get_TFTP_save_log();
    conf->EnabledFlag = conf->Enable == 1;
    conf->Write = Get_TFTP_Write() == 1;
    conf->Overwrite = Get_TFTP_Overwrite() == 1;
    copy_text(conf->Home, folder_in_share(home_share, home_folder));
    copy_text(conf->Log, folder_in_share(log_share, log_folder));
    conf->AllowedMode = Get_TFTP_Allowed_mode();
    Get_TFTP_Range(TFTP_RANGE_START, conf->StartRange, sizeof conf->StartRange);
    Get_TFTP_Range(TFTP_RANGE_END, conf->EndRange, sizeof conf->EndRange);
    if (conf->AllowedMode == 0)
        for (const Text &end : range_ends)
            end.set("");
}

int create_tftpd_conf(TFTP_CONF conf) {
    return replace_file(opentftpd_ini, render_tftp(conf, Get_TFTP_Read() != 0)) ? 0 : 2;
}

int Enable_TFTP(int enable) {
    App_Post_Process("tftp", enable ? "start" : "stop");
    if (!enabled.set(enable))
        return -EIO;
    if (enable)
        restart_tftp();
    else
        stop_tftp();
    return 0;
}

int Reload_TFTP_Config() {
    TFTP_CONF conf;
    read_tftp_conf(&conf);
    if (!serves_a_share()) {
        stop_tftp();
        return 0;
    }
    create_tftpd_conf(conf);
    Enable_TFTP(conf.Enable ? 1 : 0);
    return conf.Enable ? 1 : 0;
}

int is_tftp_started() { return Daemon{"opentftpd"}.is_running(); }
int restart_tftp() { return script_succeeds("restart"); }
int stop_tftp() { return script_succeeds("stop"); }
