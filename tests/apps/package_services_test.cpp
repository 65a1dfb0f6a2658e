#include <ostra/apps.h>

#include "apps/render_app_proxy.h"
#include "tests/rig/test.h"

#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

namespace {

constexpr char registry[] = "/etc/config/zpkg.conf";
constexpr char proxy_conf[] = "/etc/app_proxy.conf";
constexpr char proxy_flag[] = "/var/zfunc/apache_proxy.enable";

ZPKG_INFO package(const char *name, const char *enable, const char *web_ui, const char *proxy_path,
                  int port = 0) {
    ZPKG_INFO info{};
    std::strcpy(info.name, name);
    std::strcpy(info.enable, enable);
    std::strcpy(info.web_ui, web_ui);
    std::strcpy(info.proxy_path, proxy_path);
    info.web_port = port;
    info.proxy_enable = 1;
    return info;
}

pid_t sleeper(std::vector<std::string> environment) {
    std::vector<char *> variables;
    for (std::string &variable : environment)
        variables.push_back(variable.data());
    variables.push_back(nullptr);
    char sleep[] = "/bin/sleep", seconds[] = "30";
    char *arguments[] = {sleep, seconds, nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, sleep, nullptr, nullptr, arguments, variables.data()), 0);
    return pid;
}

/// The spawned program runs, with its own environment.
bool has_started(pid_t pid) {
    return rig::content("/proc/" + std::to_string(pid) + "/cmdline").starts_with("/bin/sleep");
}

bool was_killed(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace

TEST(AppProxy, RulesReplaceTheirPackagesLines) {
    using ostra::render_proxy_rules;
    const std::string other = "ProxyPass \"/other/\" \"http://127.0.0.1:80/other/\" retry=0";
    const std::string mine = "ProxyPass \"/app/\" \"http://127.0.0.1:81/app/\" retry=0";
    const std::string again = "RewriteRule \"^/app/(.*)\" \"http://127.0.0.1:8080/apps/App/\" [P]";
    const struct {
        std::string current, rule, text;
        int marked;
    } cases[] = {
        {"", "new", "new\n\n", 1},
        {other + "\n\n", "new", other + "\n\nnew\n\n", 1},
        {mine + "\n" + other + "\n\n" + again + "\n", "new", "new\n\n" + other + "\n\n", 2},
        {mine + "\n\n" + again + "\n\n" + other + "\n", "", other + "\n\n", 2},
        {other + "\n", "", other + "\n\n", 0},
        {"ProxyPass \"/app/x/\" \"http://127.0.0.1:81/x/\" retry=0\n", "new",
         "ProxyPass \"/app/x/\" \"http://127.0.0.1:81/x/\" retry=0\n\nnew\n\n", 1},
    };
    for (const auto &[current, rule, text, marked] : cases) {
        const auto rendered = render_proxy_rules(current, "/app/", rule);
        EXPECT_EQ(rendered.text, text) << current;
        EXPECT_EQ(rendered.marked, marked) << current;
    }

    EXPECT_EQ(ostra::render_proxy_rule({"App", "/app/", "/app/", 81, true}),
              "ProxyPass \"/app/\" \"http://127.0.0.1:81/app/\" retry=0");
    EXPECT_EQ(ostra::render_proxy_rule({"App", "/app/", "/web/", 8080, false}),
              "RewriteRule \"^/app/(.*)\" \"http://127.0.0.1:8080/apps/App/\" [P]");
    for (const ostra::ProxyRule bad : {ostra::ProxyRule{"A\"pp", "/app/", "/app/", 81, false},
                                       ostra::ProxyRule{"App", "/app\\/", "/app/", 81, true},
                                       ostra::ProxyRule{"App", "/app/", "/ap\"p/", 81, true},
                                       ostra::ProxyRule{"App", "/app/\n", "/app/", 81, true}})
        EXPECT_EQ(ostra::render_proxy_rule(bad), std::nullopt) << bad.package;
}

TEST(AppProxy, PublishesAndWithdrawsAPackage) {
    rig::stand_ins({"/etc/init.d/thttpd.sh", "/etc/init.d/stunnel.sh"});
    const ZPKG_INFO app = package("App", "TRUE", "/app/", "null");
    EXPECT_EQ(App_Proxy(0, &app), -1); // the file must be there
    EXPECT_FALSE(rig::present(proxy_conf));
    rig::put(proxy_conf, "ProxyPass \"/other/\" \"http://127.0.0.1:80/other/\" retry=0\n");
    EXPECT_EQ(App_Proxy(APP_PROXY_RELOAD, &app), -1); // the proxy is off

    EXPECT_EQ(App_Proxy(0, &app), 0); // the system web server's port
    EXPECT_EQ(rig::content(proxy_conf), "ProxyPass \"/other/\" \"http://127.0.0.1:80/other/\" retry=0\n\n"
                                        "ProxyPass \"/app/\" \"http://127.0.0.1:80/app/\" retry=0\n\n");
    rig::set("System", "Web Access Port", "8090");
    const ZPKG_INFO off = package("App", "FALSE", "/app/", "null");
    EXPECT_EQ(App_Proxy(0, &off), 0);
    const ZPKG_INFO proxied = package("App", "TRUE", "/web/index.cgi", "/app/", 8181);
    rig::put(proxy_conf, rig::content(proxy_conf) + rig::content(proxy_conf)); // the package's rule twice
    EXPECT_EQ(App_Proxy(0, &proxied), 0);
    EXPECT_EQ(rig::content(proxy_conf),
              "ProxyPass \"/other/\" \"http://127.0.0.1:80/other/\" retry=0\n\n"
              "ProxyPass \"/app/\" \"http://127.0.0.1:8181/web/index.cgi\" retry=0\n\n"
              "ProxyPass \"/other/\" \"http://127.0.0.1:80/other/\" retry=0\n\n");
    EXPECT_COMMANDS();

    rig::put(proxy_flag, "");
    rig::put(proxy_conf, rig::content(proxy_conf) + rig::content(proxy_conf));
    EXPECT_EQ(App_Proxy(APP_PROXY_REMOVE | APP_PROXY_RELOAD, &proxied), 0);
    EXPECT_EQ(rig::content(proxy_conf), "ProxyPass \"/other/\" \"http://127.0.0.1:80/other/\" retry=0\n\n"
                                        "ProxyPass \"/other/\" \"http://127.0.0.1:80/other/\" retry=0\n\n"
                                        "ProxyPass \"/other/\" \"http://127.0.0.1:80/other/\" retry=0\n\n"
                                        "ProxyPass \"/other/\" \"http://127.0.0.1:80/other/\" retry=0\n\n");
    EXPECT_COMMANDS("/etc/init.d/thttpd.sh reload", "/etc/init.d/stunnel.sh reload");
    EXPECT_EQ(App_Proxy(APP_PROXY_REMOVE | APP_PROXY_RELOAD, &proxied), 0); // nothing changed: no reload
    EXPECT_COMMANDS();

    const std::string before = rig::content(proxy_conf);
    ZPKG_INFO unpublished = proxied;
    unpublished.proxy_enable = 0;
    ZPKG_INFO no_web = package("App", "TRUE", "null", "/app/");
    ZPKG_INFO bad_port = package("App", "TRUE", "/app/", "null", -1);
    ZPKG_INFO quoted = package("App", "TRUE", "/app/\" retry=0\nProxyPass \"/", "/app/");
    for (const ZPKG_INFO *refused : {&unpublished, &no_web, &bad_port, &quoted})
        EXPECT_EQ(App_Proxy(0, refused), -1);
    EXPECT_EQ(App_Proxy(0, nullptr), -1);
    EXPECT_EQ(rig::content(proxy_conf), before);
}

TEST(AppProxy, StockServerTakesBothRuleForms) {
    rig::put(proxy_conf, "");
    const ZPKG_INFO on = package("App", "TRUE", "/app/", "null", 8181);
    const ZPKG_INFO off = package("Other", "FALSE", "/other/", "/gone/");
    ASSERT_EQ(App_Proxy(0, &on), 0);
    ASSERT_EQ(App_Proxy(0, &off), 0);
    const std::string modules = "/usr/lib/apache2/modules/";
    rig::put("/tmp/apache.conf",
             "ServerName unit\nListen 127.0.0.1:8999\nPidFile /tmp/apache.pid\nErrorLog /tmp/apache.log\n"
             "LoadModule mpm_prefork_module " +
                 modules +
                 "mod_mpm_prefork.so\n"
                 "LoadModule proxy_module " +
                 modules +
                 "mod_proxy.so\n"
                 "LoadModule proxy_http_module " +
                 modules +
                 "mod_proxy_http.so\n"
                 "LoadModule rewrite_module " +
                 modules +
                 "mod_rewrite.so\n"
                 "RewriteEngine On\nInclude /etc/app_proxy.conf\n");
    const auto checked = rig::shell("apache2 -f /tmp/apache.conf -t");
    EXPECT_EQ(checked.status, 0) << checked.output << rig::content(proxy_conf);
}

TEST(PackageServices, StartsAndStopsThePackagesWithScripts) {
    rig::put(registry, "[One]\nEnable = TRUE\nShell = /share/.apps/one.sh\n"
                       "[None]\nEnable = TRUE\nShell = null\n"
                       "[Gone]\nEnable = TRUE\nShell = /share/.apps/gone.sh\n"
                       "[Linked]\nEnable = FALSE\nShell = /share/.apps/link.sh\n");
    rig::stand_in("/share/.apps/one.sh", {.status = 1});
    rig::stand_in("/share/.apps/two.sh");
    rig::put_link("/share/.apps/link.sh", "/share/.apps/two.sh");
    EXPECT_EQ(ZPKG_Services(nullptr, 1), 0);
    EXPECT_COMMANDS("/share/.apps/one.sh start", "/share/.apps/two.sh start");
    EXPECT_EQ(ZPKG_Services(nullptr, 0), 0);
    EXPECT_COMMANDS("/share/.apps/one.sh stop", "/share/.apps/two.sh stop");
    EXPECT_EQ(ZPKG_Services("Linked", 7), 0);
    EXPECT_COMMANDS("/share/.apps/two.sh stop"); // the stand-in shows where the link leads
    EXPECT_EQ(ZPKG_Services("Missing", 1), 0);
    EXPECT_COMMANDS();
}

TEST(PackageServices, KillsByAWholeEnvironmentEntry) {
    const pid_t exact = sleeper({"HOME=/", "APP=x"});
    const pid_t longer_name = sleeper({"MYAPP=x"});
    const pid_t after_other = sleeper({"MYAPP=y", "APP=x"});
    const pid_t other_value = sleeper({"APP=xy"});
    const std::string long_value(80, 'v');
    const pid_t long_one = sleeper({"APP=" + long_value});
    for (const pid_t pid : {exact, longer_name, after_other, other_value, long_one})
        ASSERT_TRUE(rig::eventually([pid] { return has_started(pid); }));

    EXPECT_EQ(Kill_Process_By_Env("APP", long_value.c_str()), 0);
    EXPECT_EQ(Kill_Process_By_Env("APP", "x"), 2);
    EXPECT_TRUE(was_killed(exact));
    EXPECT_TRUE(was_killed(after_other));
    EXPECT_EQ(Kill_Process_By_Env("APP", "x"), 0);
    for (const pid_t alive : {longer_name, other_value, long_one}) {
        EXPECT_EQ(kill(alive, SIGKILL), 0);
        EXPECT_TRUE(was_killed(alive));
    }
    EXPECT_EQ(Kill_Process_By_Env(nullptr, "x"), -1);
    EXPECT_EQ(Kill_Process_By_Env("APP", nullptr), -1);
}

TEST(PackageServices, RunsTheRegisteredCommandsOfInstalledPackages) {
    constexpr char tasks[] = "/etc/config/reset_button_task.conf";
    EXPECT_EQ(Run_Reset_Button_Task(), -1);
    EXPECT_EQ(Run_System_Port_Task(), -1);
    rig::put(registry, "[One]\nEnable = TRUE\n[Two]\nEnable = TRUE\n[Three]\nEnable = TRUE\n"
                       "[Four]\nEnable = TRUE\n");
    rig::stand_in("/share/.apps/reset");
    rig::put(tasks, "[One]\ncli = \"/share/.apps/reset\" --all 'a b' | cat\n"
                    "[Two]\ncli = /share/.apps/missing --all\n"
                    "[Stranger]\ncli = /share/.apps/reset stranger\n"
                    "[Three]\ncli = '/share/.apps/reset' three; /share/.apps/reset again\n"
                    "[Four]\n");
    EXPECT_EQ(Run_Reset_Button_Task(), 0);
    auto ran = rig::await_commands(3);
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (rig::Lines{"/share/.apps/reset --all 'a b'", "/share/.apps/reset again",
                               "/share/.apps/reset three"}));

    rig::put("/etc/config/system_port_task.conf", "[Two]\ncli = /share/.apps/reset ports\n");
    EXPECT_EQ(Run_System_Port_Task(), 0);
    EXPECT_EQ(rig::await_commands(1), rig::Lines{"/share/.apps/reset ports"});
}
