#include <ostra/apps/database.h>

#include "apps/packages.h"
#include "built_in.h"
#include "core/ini_file.h"
#include "core/keys/main_conf.h"
#include "core/setting.h"
#include "support/file.h"
#include "support/text.h"

#include <cerrno>
#include <fmt/core.h>
#include <ostra/platform/default_shares.h>
#include <ostra/system/app_hook.h>

using namespace ostra;

namespace {

constexpr char public_share[] = "/share/Public";
constexpr char package[] = "ZMariaDB";
constexpr char package_cnf[] = "/usr/local/mysql/my.cnf";
constexpr char system_cnf[] = "/etc/config/my.cnf";
constexpr char init_script[] = "/etc/init.d/mysqld.sh";
constexpr char maintenance_tool[] = "/usr/local/mysql/mysql_util.sh";
constexpr char client[] = "/usr/local/mysql/bin/mysql";
constexpr char socket_path[] = "/tmp/mysql.sock";
constexpr char data_folder[] = "/usr/local/mysql/var/mysql";
constexpr char option_file_pattern[] = "/tmp/.mysql_client_XXXXXX";

constexpr Key in_mysql{"MySQL", ""};
constexpr Switch enabled = in_mysql.named("Enable").as_switch(Default::off, OnWhen::not_false);
constexpr Number port_setting = keys::mysql_port.as_number(3306);
constexpr Switch skip_networking =
    in_mysql.named("skip-networking").as_switch(Default::on, OnWhen::not_false);
constexpr Switch weak_password =
    in_mysql.named("Weak_Password_Used").as_switch(Default::off, OnWhen::is_true);
constexpr Key in_server_cnf{"", "port", system_cnf};
constexpr Number client_port = in_server_cnf.in("client").as_number(0);
constexpr Number server_port = in_server_cnf.in("mysqld").as_number(0);

bool public_share_is_there() { return Check_Share_Folder(public_share) == 0; }

bool given(const char *password) { return password && *password; }

/// A script or tool with an action and, when one is given, the password after it, as `zavo_exec` runs it.
int run_with_password(std::string_view program, std::string_view action, const char *password) {
    Command command{program, action};
    if (given(password))
        command.add(password);
    return command.run().exit_status();
}

int switch_server(bool on, const char *password) {
    if (!public_share_is_there())
        return 1;
    const char *action = on ? "start" : "stop";
    App_Post_Process("mysql", action);
    if (!enabled.set(on))
        return -EIO;
    if (!Is_ZPKG_Installed(package))
        return run_with_password(init_script, action, password);
    const auto info = PackageInfo::of(package);
    const auto shell = info ? info->shell() : std::nullopt;
    if (!shell || !exists(*shell))
        return 1;
    if (!keys::zpkg_enable.in(package).as_switch(Default::off, OnWhen::is_true).set(on))
        return -EIO;
    return run_with_password(*shell, action, password);
}

int reset_password(const char *password) {
    if (!public_share_is_there())
        return 1;
    const int status = run_with_password(maintenance_tool, "--reset_pwd", password);
    if (status == 0)
        (void)weak_password.set(false); // the password was reset whether the flag follows or not
    return status;
}

int reinit(const char *password) {
    if (!public_share_is_there())
        return 1;
    return run_with_password(maintenance_tool, "--reset_db", password);
}

/// Whether the client gets in as root with the password given (none when NULL). A password reaches it in an
/// option file that only root can read, which must be its first argument.
bool root_logs_in(const char *password) {
    Command command{client};
    std::optional<TemporaryFile> options;
    if (password) {
        options.emplace(option_file_pattern);
        if (!*options || !write_file(options->path(), fmt::format("[client]\npassword=\"{}\"\n",
                                                                  backslash_escape(password, "\\\""))))
            return false;
        command.add("--defaults-extra-file=" + options->path());
    }
    command.add({"--socket=" + std::string{socket_path}, "-u", "root", "-e", "select version();"});
    return command.run().succeeded();
}

} // namespace

int Is_MySQL_Enabled() { return enabled.get(); }
int Enable_MySQL(int on) { return switch_server(on, nullptr); }
int Enable_MySQL_with_Password(int on, const char *password) { return switch_server(on, password); }

int Set_MySQL_Port(int port) {
    if (!public_share_is_there())
        return 1;
    const bool stored = port_setting.set(port);
    IniFile server_cnf = IniFile::for_writing(Is_ZPKG_Installed(package) ? package_cnf : system_cnf);
    client_port.set(server_cnf, port);
    server_port.set(server_cnf, port);
    return stored && server_cnf.save() ? 0 : -EIO;
}

int Is_MYSQL_SkipNetworking() { return skip_networking.get(); }

int Enable_MYSQL_Networking(int on) {
    if (!public_share_is_there())
        return 1;
    (void)Command{maintenance_tool, on ? "--enable_tcpip" : "--disable_tcpip"}.run();
    return 0;
}

int ReInit_MySQL_DB() { return reinit(nullptr); }
int ReInit_MySQL_DB_with_Password(const char *password) { return reinit(password); }
int Reset_MySQL_RootPwd() { return reset_password(nullptr); }
int Reset_MySQL_RootPwd_with_Password(const char *password) { return reset_password(password); }

int Is_MYSQL_Weak_Password_Used() { return weak_password.get(); }

int Is_MySQL_Change_Password() {
    if (!Is_MySQL_Enabled())
        return Check_Share_Folder(data_folder) != 0;
    return root_logs_in(built_in::media_password) || root_logs_in(nullptr);
}
