#include <ostra/apps.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cerrno>

namespace {

constexpr char registry[] = "/etc/config/zpkg.conf";
constexpr char tool[] = "/usr/local/mysql/mysql_util.sh";
constexpr char init_script[] = "/etc/init.d/mysqld.sh";
constexpr char client[] = "/usr/local/mysql/bin/mysql";

std::string ran(const std::string &arguments) { return std::string{tool} + " " + arguments; }

} // namespace

TEST(Database, NothingChangesWithoutThePublicShare) {
    rig::stand_ins({tool, init_script});
    EXPECT_EQ(Enable_MySQL(1), 1);
    EXPECT_EQ(Enable_MySQL_with_Password(0, "pw"), 1);
    EXPECT_EQ(Set_MySQL_Port(3307), 1);
    EXPECT_EQ(Enable_MYSQL_Networking(1), 1);
    EXPECT_EQ(ReInit_MySQL_DB(), 1);
    EXPECT_EQ(ReInit_MySQL_DB_with_Password("pw"), 1);
    EXPECT_EQ(Reset_MySQL_RootPwd(), 1);
    EXPECT_EQ(Reset_MySQL_RootPwd_with_Password("pw"), 1);
    EXPECT_COMMANDS();
    EXPECT_EQ(rig::content(rig::main_config), "");
    EXPECT_FALSE(rig::present("/etc/config/my.cnf"));
    EXPECT_JOURNAL();
}

TEST(Database, SwitchTheBuiltInServer) {
    rig::put_folder("/share/Public");
    rig::stand_in(init_script, {.status = 4});
    EXPECT_EQ(Is_MySQL_Enabled(), 0);
    EXPECT_EQ(Enable_MySQL(1), 4);
    EXPECT_EQ(rig::setting("MySQL", "Enable"), "TRUE");
    EXPECT_EQ(Is_MySQL_Enabled(), 1);
    EXPECT_EQ(Enable_MySQL_with_Password(0, "&"), 4);
    EXPECT_EQ(rig::setting("MySQL", "Enable"), "FALSE");
    EXPECT_COMMANDS(std::string{init_script} + " start", std::string{init_script} + " stop &");
    {
        rig::ReadOnly config;
        EXPECT_EQ(Enable_MySQL(1), -EIO);
    }
    EXPECT_COMMANDS();
    rig::set("MySQL", "Enable", "yes");
    EXPECT_EQ(Is_MySQL_Enabled(), 1);
}

TEST(Database, SwitchTheAppPackage) {
    rig::put_folder("/share/Public");
    rig::put(registry, "[ZMariaDB]\nEnable = FALSE\nShell = /share/apps/mariadb/mariadb.sh\n");
    rig::stand_in(init_script);
    EXPECT_EQ(Enable_MySQL(1), 1); // its script is missing
    EXPECT_EQ(rig::setting("MySQL", "Enable"), "TRUE");
    EXPECT_EQ(rig::setting("ZMariaDB", "Enable", registry), "FALSE");
    EXPECT_COMMANDS();

    rig::stand_in("/share/apps/mariadb/mariadb.sh", {.status = 2});
    EXPECT_EQ(Enable_MySQL_with_Password(1, "-p x"), 2);
    EXPECT_EQ(rig::setting("ZMariaDB", "Enable", registry), "TRUE");
    EXPECT_EQ(Enable_MySQL(0), 2);
    EXPECT_EQ(rig::setting("ZMariaDB", "Enable", registry), "FALSE");
    EXPECT_EQ(rig::setting("MySQL", "Enable"), "FALSE");
    EXPECT_COMMANDS("/share/apps/mariadb/mariadb.sh start '-p x'", "/share/apps/mariadb/mariadb.sh stop");
}

TEST(Database, PortNetworkingAndMaintenance) {
    rig::put_folder("/share/Public");
    rig::put("/etc/config/my.cnf",
             "[client]\nport = 3306\n[mysqld]\nskip-networking\nport = 3306\n!includedir /x\n");
    EXPECT_EQ(Set_MySQL_Port(3307), 0);
    EXPECT_EQ(rig::setting("MySQL", "Port"), "3307");
    EXPECT_EQ(rig::content("/etc/config/my.cnf"),
              "[client]\nport = 3307\n[mysqld]\nskip-networking\nport = 3307\n!includedir /x\n");
    rig::put(registry, "[ZMariaDB]\nEnable = TRUE\n");
    rig::put_folder("/usr/local/mysql");
    EXPECT_EQ(Set_MySQL_Port(3308), 0);
    EXPECT_EQ(rig::setting("client", "port", "/usr/local/mysql/my.cnf"), "3308");
    EXPECT_EQ(rig::setting("mysqld", "port", "/usr/local/mysql/my.cnf"), "3308");
    {
        rig::ReadOnly config;
        EXPECT_EQ(Set_MySQL_Port(3309), -EIO);
    }

    EXPECT_EQ(Is_MYSQL_SkipNetworking(), 1);
    rig::set("MySQL", "skip-networking", "FALSE");
    EXPECT_EQ(Is_MYSQL_SkipNetworking(), 0);
    rig::stand_in(tool, {.status = 3});
    EXPECT_EQ(Enable_MYSQL_Networking(1), 0);
    EXPECT_EQ(Enable_MYSQL_Networking(0), 0);
    EXPECT_EQ(ReInit_MySQL_DB(), 3);
    EXPECT_EQ(ReInit_MySQL_DB_with_Password("&"), 3);
    EXPECT_COMMANDS(ran("--enable_tcpip"), ran("--disable_tcpip"), ran("--reset_db"), ran("--reset_db &"));

    // The weak-password flag is cleared only by a reset that worked.
    rig::set("MySQL", "Weak_Password_Used", "true");
    EXPECT_EQ(Is_MYSQL_Weak_Password_Used(), 1);
    EXPECT_EQ(Reset_MySQL_RootPwd(), 3);
    EXPECT_EQ(Is_MYSQL_Weak_Password_Used(), 1);
    rig::stand_in(tool);
    EXPECT_EQ(Reset_MySQL_RootPwd_with_Password("|"), 0);
    EXPECT_EQ(Is_MYSQL_Weak_Password_Used(), 0);
    EXPECT_EQ(rig::setting("MySQL", "Weak_Password_Used"), "FALSE");
    EXPECT_EQ(Reset_MySQL_RootPwd(), 0);
    EXPECT_COMMANDS(ran("--reset_pwd"), ran("--reset_pwd |"), ran("--reset_pwd"));
}

TEST(Database, RootPasswordCheck) {
    // Off: the answer is whether the server's databases have ever been made.
    EXPECT_EQ(Is_MySQL_Change_Password(), 1);
    rig::put_folder("/usr/local/mysql/var/mysql");
    EXPECT_EQ(Is_MySQL_Change_Password(), 0);

    // On: the client is tried with the built-in password, which it finds in its option file, then with none.
    rig::set("MySQL", "Enable", "TRUE");
    rig::stand_in(client, {.script = R"(case "$1" in
        --defaults-extra-file=*) cp "${1#*=}" /tmp/options; ls -l "${1#*=}" | cut -c1-10 > /tmp/mode
                                 [ -n "$DEFAULT_WORKS" ] || exit 1 ;;
        *) [ -n "$NONE_WORKS" ] || exit 1 ;;
    esac)"});
    EXPECT_EQ(Is_MySQL_Change_Password(), 0);
    const rig::Lines tried = rig::commands();
    ASSERT_EQ(tried.size(), 2u);
    EXPECT_HAS(tried[0], "--defaults-extra-file=/tmp/");
    EXPECT_HAS(tried[0], " --socket=/tmp/mysql.sock -u root -e 'select version();'");
    EXPECT_EQ(tried[0].find("qorvu"), std::string::npos);
    EXPECT_EQ(tried[1], std::string{client} + " --socket=/tmp/mysql.sock -u root -e 'select version();'");
    EXPECT_EQ(rig::content("/tmp/options"), "[client]\npassword=\"qorvu\"\n");
    EXPECT_EQ(rig::content("/tmp/mode"), "-rw-------\n");
    rig::erase("/tmp/options");
    rig::erase("/tmp/mode");
    EXPECT_EQ(rig::names_in("/tmp"), rig::Lines{}); // the option file is gone

    ::setenv("NONE_WORKS", "1", 1);
    EXPECT_EQ(Is_MySQL_Change_Password(), 1);
    ::unsetenv("NONE_WORKS");
    ::setenv("DEFAULT_WORKS", "1", 1);
    EXPECT_EQ(Is_MySQL_Change_Password(), 1);
    ::unsetenv("DEFAULT_WORKS");
}

TEST(DatabaseLive, TheRealServerTellsWhetherTheRootPasswordNeedsChanging) {
    ASSERT_EQ(rig::shell("mariadb-install-db --no-defaults --datadir=/tmp/db --user=$(id -un) "
                         "--auth-root-authentication-method=normal --skip-test-db >/tmp/install.log 2>&1")
                  .status,
              0)
        << rig::content("/tmp/install.log");
    ASSERT_EQ(
        rig::shell("mariadbd --no-defaults --datadir=/tmp/db --socket=/tmp/mysql.sock --skip-networking "
                   "--user=$(id -un) >/tmp/server.log 2>&1 &")
            .status,
        0);
    ASSERT_TRUE(rig::eventually([] { return rig::present("/tmp/mysql.sock"); }))
        << rig::content("/tmp/server.log");
    rig::put_link(client, "/usr/bin/mariadb");
    rig::set("MySQL", "Enable", "TRUE");
    const auto set_root_password = [](const char *password) {
        const std::string statement =
            std::string{"ALTER USER root@localhost IDENTIFIED BY '"} + password + "';";
        ASSERT_EQ(rig::shell("mariadb --no-defaults --socket=/tmp/mysql.sock -u root -p\"$OLD\" -e \"" +
                             statement + "\"")
                      .status,
                  0);
        ::setenv("OLD", password, 1);
    };

    ::setenv("OLD", "", 1);
    EXPECT_EQ(Is_MySQL_Change_Password(), 1); // none
    set_root_password("qorvu");
    EXPECT_EQ(Is_MySQL_Change_Password(), 1); // the built-in one
    set_root_password("a stronger one");
    EXPECT_EQ(Is_MySQL_Change_Password(), 0);
    EXPECT_EQ(rig::names_in("/tmp"), (rig::Lines{"db", "install.log", "mysql.sock", "server.log"}));
}
