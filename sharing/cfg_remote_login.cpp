#include <ostra/sharing/remote_login.h>

#include "core/keys/main_conf.h"
#include "core/service.h"
#include "core/setting.h"

using namespace ostra;

namespace {

constexpr Switch ssh_enabled{"LOGIN", "SSH Enable", Default::off, OnWhen::not_false};
constexpr Switch telnet_enabled{"LOGIN", "TELNET Enable", Default::off, OnWhen::not_false};
constexpr Switch sftp_enabled{"LOGIN", "SFTP Enable", Default::on, OnWhen::not_false};
constexpr Number ssh_port = keys::ssh_port.as_number(22);
constexpr Number telnet_port = keys::telnet_port.as_number(13131);

// Callers take any non-zero result of these for success, as the platform's writer gives it.
int written(bool ok) { return ok ? 1 : 0; }

int login_services(const char *action) { return init_script("login.sh", action).wait_status(); }

} // namespace

int Is_SSH_Enabled() { return ssh_enabled.get(); }
int Is_TELNET_Enabled() { return telnet_enabled.get(); }
int Is_SFTP_Enabled() { return sftp_enabled.get(); }

int Enable_SSH(int on) { return written(ssh_enabled.set(on)); }
int Enable_TELNET(int on) { return written(telnet_enabled.set(on)); }
int Enable_SFTP(int on) { return written(sftp_enabled.set(on)); }

int Set_SSH_Port(int port) { return written(ssh_port.set(port)); }
int Set_TELNET_Port(int port) { return written(telnet_port.set(port)); }
int Get_SSH_Port() { return ssh_port.get(); }
int Get_TELNET_Port() { return telnet_port.get(); }

int Remote_Login_Restart() { return login_services("restart"); }
int Remote_Login_Reload() { return login_services("reload"); }
