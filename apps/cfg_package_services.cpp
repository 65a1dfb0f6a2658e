#include <ostra/apps/package_services.h>

#include "apps/packages.h"
#include "apps/render_app_proxy.h"
#include "core/ini_file.h"
#include "core/keys/main_conf.h"
#include "core/service.h"
#include "support/c_api.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/lock_file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <ostra/platform/util.h>
#include <ostra/sharing/web_server.h>
#include <unistd.h>

using namespace ostra;

namespace {

constexpr char proxy_conf[] = "/etc/app_proxy.conf";
constexpr char proxy_flag[] = "/var/zfunc/apache_proxy.enable";
constexpr char proxy_lock[] = "/var/lock/app_proxy.conf.lck";
constexpr char reset_button_tasks[] = "/etc/config/reset_button_task.conf";
constexpr char system_port_tasks[] = "/etc/config/system_port_task.conf";

constexpr Number admin_port = keys::web_access_port.as_number(8080);
constexpr Text task_cli = Key{"", "cli", reset_button_tasks, Via::field}.as_text();

constexpr size_t longest_cli = 513;
constexpr size_t longest_env_value = 79;

std::optional<std::string> rule_of(const ZPKG_INFO &package, std::string_view proxy_path) {
    const auto name = record_text(package.name), web_path = record_text(package.web_ui),
               enable = record_text(package.enable);
    if (!name || !web_path || !enable)
        return std::nullopt;
    const bool enabled = equals_ignoring_case(*enable, "TRUE");
    const int port = enabled ? (package.web_port ? package.web_port : Get_Zweb_Port()) : admin_port.get();
    return render_proxy_rule({*name, proxy_path, *web_path, port, enabled});
}

/// The program of a command line: its first word, without one quote before and one after it.
std::string_view program_of(std::string_view cli) {
    const auto words = split_words(cli, " \t\r\n");
    if (words.empty())
        return {};
    std::string_view program = words.front();
    if (program.starts_with('"') || program.starts_with('\''))
        program.remove_prefix(1);
    if (program.ends_with('"') || program.ends_with('\''))
        program.remove_suffix(1);
    return program;
}

int run_registered_tasks(const char *file) {
    if (!Is_File_Exist(file))
        return -1;
    const IniFile tasks{file};
    if (!tasks)
        return -1;
    for (const std::string &package : tasks.sections()) {
        if (!Is_ZPKG_Installed(package.c_str()))
            continue;
        const std::string cli = task_cli.in(package).get(tasks);
        // A cut line would run something else than the package registered.
        if (cli.size() > longest_cli)
            continue;
        const std::string program{program_of(cli)};
        if (!program.empty() && exists(program))
            (void)Command{"/bin/sh", "-c", cli}.detach(); // running the registered line is the job
    }
    return 0;
}

/// The whole environment of a process; empty when it ended meanwhile or shows none.
std::string environment_of(int proc, const char *pid) {
    const Fd file{::openat(proc, fmt::format("{}/environ", pid).c_str(), O_RDONLY | O_CLOEXEC)};
    std::string text;
    if (!file)
        return text;
    char chunk[8192];
    for (ssize_t got; (got = ::read(file.get(), chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<size_t>(got));
    return text;
}

} // namespace

int ZPKG_Services(const char *name, int action) {
    const AllPackages packages;
    for (const ZPKG_INFO &package : packages.records()) {
        const std::string_view package_name = field_text(package.name), shell = field_text(package.shell);
        if (package_name == "null" || shell == "null" || (name && package_name != name))
            continue;
        if (link_info(std::string{shell}))
            (void)run_package_shell(shell, action == 1 ? "start" : "stop");
    }
    return 0;
}

int App_Proxy(int flags, const ZPKG_INFO *package) {
    const bool remove = flags & APP_PROXY_REMOVE, reload = flags & APP_PROXY_RELOAD;
    if ((reload && !exists(proxy_flag)) || !package)
        return -1;
    const auto proxy_path = record_text(package->proxy_path), web_path = record_text(package->web_ui);
    if (package->proxy_enable != 1 || package->web_port < 0 || !web_path || *web_path == "null" ||
        !proxy_path)
        return -1;
    const std::string_view published = *proxy_path == "null" ? *web_path : *proxy_path;
    const auto rule = rule_of(*package, published);
    if (!rule)
        return -1;

    ProxyRules rules;
    {
        // Held from the read to the rename, so that no other package's rule is lost meanwhile.
        const LockFile lock{proxy_lock};
        const auto current = read_file(proxy_conf);
        if (!lock || !current)
            return -1;
        rules = render_proxy_rules(*current, published, remove ? "" : *rule);
        if (!replace_file(proxy_conf, rules.text))
            return -1;
    }
    if (reload && rules.marked != 0) {
        (void)init_script("thttpd.sh", "reload");
        (void)init_script("stunnel.sh", "reload");
        ::sleep(1);
    }
    return 0;
}

int Kill_Process_By_Env(const char *name, const char *value) {
    if (!name || !value)
        return -1;
    const std::string entry = fmt::format("{}={}", name, value);
    if (std::string_view{value}.size() > longest_env_value)
        return 0;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return -1;
    int killed = 0;
    while (const dirent *process = ::readdir(proc)) {
        if (process->d_name[0] < '0' || process->d_name[0] > '9')
            continue;
        const auto pid = scan_int(process->d_name);
        if (!pid || *pid <= 0)
            continue;
        const std::string environment = environment_of(::dirfd(proc), process->d_name);
        for (const std::string_view variable : split(environment, '\0'))
            if (variable == entry) {
                if (::kill(*pid, SIGKILL) == 0)
                    ++killed;
                break;
            }
    }
    ::closedir(proc);
    return killed;
}

int Run_Reset_Button_Task() { return run_registered_tasks(reset_button_tasks); }
int Run_System_Port_Task() { return run_registered_tasks(system_port_tasks); }
