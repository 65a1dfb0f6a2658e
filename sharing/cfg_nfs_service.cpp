#include <ostra/sharing/nfs_service.h>

#include "core/keys/main_conf.h"
#include "core/service.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <ostra/platform/volumes.h>
#include <ostra/system/app_hook.h>

using namespace ostra;

namespace {

constexpr Service nfs{"nfs", HA_SERVICE_NFS};
constexpr Daemon nfsd{"nfsd"};
constexpr Daemon mountd{"rpc.mountd"};
constexpr char log_switch[] = "/proc/fs/nfsd/zlogenable";

constexpr Switch nfs_switch(const char *key) { return {"NFS", key, Default::off, OnWhen::is_true}; }

constexpr Switch nfs_enabled = nfs_switch("Enable_NFS");
constexpr Switch v3_enabled = nfs_switch("Enable_V3");
constexpr Switch v40_enabled = nfs_switch("Enable_V40");
constexpr Switch v41_enabled = nfs_switch("Enable_V41");
constexpr Switch v4_krb5_enabled = nfs_switch("Enable_V4_KRB5");
constexpr Switch log_enabled = nfs_switch("ENABLE_NFS_LOG");
constexpr Switch manage_gids = nfs_switch("Manage_gids");
constexpr Switch fixed_port = nfs_switch("EnableFixedPort");
constexpr Switch force_umask = nfs_switch("ForceUmask");

constexpr Number rquotad_port = keys::nfs_ports[0].as_number();
constexpr Number nlm_tcp_port = keys::nfs_ports[1].as_number();
constexpr Number nlm_udp_port = keys::nfs_ports[2].as_number();
constexpr Number mountd_port = keys::nfs_ports[3].as_number();
constexpr Number statd_port = keys::nfs_ports[4].as_number();

int set_switch(const Switch &setting, int on) { return zero_or_eio(setting.set(on != 0)); }

bool signal_mountd() {
    const std::vector<std::string> pids = mountd.pids();
    if (pids.empty())
        return false;
    Command kill{"/bin/kill", "-HUP"};
    for (const std::string &pid : pids)
        kill.add(pid);
    return kill.run().succeeded();
}

} // namespace

int Is_NFS_Global_Enabled() { return nfs_enabled.get(); }
int Is_NFSv3_Enabled() { return v3_enabled.get(); }
int Is_NFSv40_Enabled() { return v40_enabled.get(); }
int Is_NFSv41_Enabled() { return v41_enabled.get(); }
int Is_NFSv4_Krb5_Enabled() { return v4_krb5_enabled.get(); }
int Is_NFS_LOG_Enabled() { return log_enabled.get(); }
int Is_MANAGE_GIDS_Enabled() { return manage_gids.get(); }
int Is_FixedPort_Enabled() { return fixed_port.get(); }
int Is_Force_Umask_Enabled() { return force_umask.get(); }

int Enable_NFSv3(int on) { return set_switch(v3_enabled, on); }
int Enable_NFSv40(int on) { return set_switch(v40_enabled, on); }
int Enable_NFSv41(int on) { return set_switch(v41_enabled, on); }
int Enable_NFSv4_Krb5(int on) { return set_switch(v4_krb5_enabled, on); }
int Enable_MANAGE_GIDS(int on) { return set_switch(manage_gids, on); }
int Enable_FixedPort(int on) { return set_switch(fixed_port, on); }
int Enable_Force_Umask(int on) { return set_switch(force_umask, on); }

int Is_NFSv4_Enabled() { return (Is_NFSv40_Enabled() || Is_NFSv41_Enabled()) && Is_NFS_Global_Enabled(); }
int Is_NFS_Enabled() { return Is_NFSv3_Enabled() && Is_NFS_Global_Enabled(); }

int Enable_NFS_LOG(int on) {
    if (!log_enabled.set(on != 0))
        return -EIO;
    // The result tells only of the signal: a kernel without the switch (no NFS server loaded) has no file.
    (void)write_file(log_switch, on == 1 ? "1" : "0");
    return signal_mountd();
}

int Get_NFS_Rquotad_Port() { return rquotad_port.get(); }
int Get_NFS_NLM_TCP_Port() { return nlm_tcp_port.get(); }
int Get_NFS_NLM_UDP_Port() { return nlm_udp_port.get(); }
int Get_NFS_Mountd_Port() { return mountd_port.get(); }
int Get_NFS_Statd_Port() { return statd_port.get(); }

int Set_NFS_Fixed_Port(const char *rquotad, const char *nlm_tcp, const char *nlm_udp, const char *mountd_text,
                       const char *statd) {
    const std::pair<const Number &, const char *> ports[] = {{rquotad_port, rquotad},
                                                             {nlm_tcp_port, nlm_tcp},
                                                             {nlm_udp_port, nlm_udp},
                                                             {mountd_port, mountd_text},
                                                             {statd_port, statd}};
    for (const auto &[setting, port] : ports)
        if (!setting.write(port ? port : "0"))
            return -EIO;
    return 0;
}

int NFS_checkport(const char *text) {
    const std::string_view port = or_empty(text);
    return text && port.size() <= 5 && (port.empty() || is_all_digits(port));
}

int Enable_Global_NFS(int on) {
    const bool any_version = Is_NFSv3_Enabled() || Is_NFSv40_Enabled() || Is_NFSv41_Enabled();
    const bool only_v3 = Is_NFSv3_Enabled() && !Is_NFSv40_Enabled() && !Is_NFSv41_Enabled();
    App_Post_Process("nfs", on ? "start" : "stop");
    if (!nfs_enabled.set(on != 0))
        return -EIO;
    if (!(on && any_version ? restart_NFS() : stop_NFS()))
        return -1;
    if (only_v3)
        Umount_NFS_MP(0);
    return 0;
}

int Enable_NFS(int on) { return Enable_Global_NFS(on); }

int is_NFS_started() { return nfsd.is_running(); }
int restart_NFS() { return nfs.restart() == 0; }
int Restart_NFS() { return restart_NFS(); }
int stop_NFS() { return nfs.stop() == 0; }
