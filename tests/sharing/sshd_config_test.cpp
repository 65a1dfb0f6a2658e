#include <ostra/sharing.h>

#include "sharing/render_sshd.h"
#include "tests/rig/test.h"

#include <csignal>
#include <cstdlib>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char user_config[] = "/etc/config/ssh/sshd_user_config";
constexpr char sshd_config[] = "/etc/config/ssh/sshd_config";

constexpr char fixed_lines[] = "Protocol 2\n"
                               "HostKey /etc/ssh/ssh_host_rsa_key\n"
                               "HostKey /etc/ssh/ssh_host_dsa_key\n"
                               "PermitRootLogin yes\n"
                               "UseDNS no\n"
                               "Subsystem sftp /usr/libexec/sftp-server\n";
constexpr char algorithm_lines[] =
    "ciphers -chacha20-poly1305@openssh.com\n"
    "macs -umac-64-etm@openssh.com,umac-128-etm@openssh.com,hmac-sha2-256-etm@openssh.com,"
    "hmac-sha2-512-etm@openssh.com,hmac-sha1-etm@openssh.com\n";

std::string rewritten(const std::string &text) {
    rig::put(user_config, text);
    EXPECT_EQ(sshd_init_config(user_config), 0);
    EXPECT_EQ(sshd_apply_config(user_config), 0);
    sshd_fin_config();
    return rig::content(user_config);
}

} // namespace

TEST(SshdUserConfig, ParsesWhatHandsAndTheLibraryWrite) {
    using namespace std::string_literals;
    const std::pair<std::string, const char *> cases[] = {
        {"AllowUsers admin ann", "AllowUsers admin ann\n"},
        {"AllowUsers  admin\t\tann  \n", "AllowUsers admin ann\n"},
        {"AllowUsers admin admin bob\n", "AllowUsers admin bob\n"},
        {"AllowUsers \"the boss\"\tann \"\" \"open\n", "AllowUsers \"the boss\" ann open\n"},
        {"# note\n\nProtocol 1\nMaxSessions 3\nMaxSessions 4\n", "MaxSessions 3\n"},
        {"Banner\r\n", "Banner\n"},
        // Nothing is kept that would not read back: an item that would be a comment, an empty value.
        {" #Port 22\n\"#\" x\nBanner\n", "Banner\n"},
        {"Banner x \0 y\n"s, "Banner x y\n"},
    };
    for (const auto &[stored, written] : cases)
        EXPECT_EQ(rewritten(stored), written) << stored;
}

TEST(SshdUserConfig, EditsTheList) {
    EXPECT_EQ(sshd_add_value("AllowUsers", "ann"), 0);
    EXPECT_EQ(sshd_add_value("AllowUsers", "ann"), -1);
    EXPECT_EQ(sshd_add_value("AllowUsers", "a\"b"), -1);
    EXPECT_EQ(sshd_add_value("AllowUsers", "a\tb"), -1);
    EXPECT_EQ(sshd_add_value("Protocol", "1"), -1);
    EXPECT_EQ(sshd_add_item("AllowUsers"), nullptr);
    EXPECT_EQ(sshd_add_item(""), nullptr);
    ASSERT_NE(sshd_add_item("Banner"), nullptr);
    EXPECT_EQ(sshd_add_value("AllowUsers", "bob"), 0);
    EXPECT_EQ(sshd_get_value_count(sshd_get_item("AllowUsers")->values), 2);
    EXPECT_EQ(sshd_remove_value("AllowUsers", "ann"), 0);
    EXPECT_EQ(sshd_remove_value("AllowUsers", "ann"), -1);
    EXPECT_EQ(sshd_remove_value("Banner", "x"), -1);
    EXPECT_EQ(sshd_remove_item("Nothing"), 0);
    EXPECT_EQ(sshd_remove_item("AllowUsers"), 0);
    EXPECT_STREQ(sshd_get_root_item()->name, "Banner");
    EXPECT_EQ(sshd_get_root_item()->next, nullptr);
    EXPECT_EQ(sshd_fin_config(), 0);
    EXPECT_EQ(sshd_get_root_item(), nullptr);
}

TEST(SshdUserConfig, AllowedUsersGoOutAndComeBack) {
    rig::put_folder("/etc/config/ssh");
    SSHD_USER_NAME *names = reinterpret_cast<SSHD_USER_NAME *>(0x1);
    EXPECT_EQ(List_Sshd_Allowed_Users(&names), 0);
    EXPECT_EQ(names, reinterpret_cast<SSHD_USER_NAME *>(0x1));

    const SSHD_USER_NAME two[] = {{"ann"}, {"the boss"}};
    EXPECT_EQ(Update_Sshd_Allowed_User(two, 2), 0);
    EXPECT_EQ(rig::content(user_config), "AllowUsers ann \"the boss\"\n");
    EXPECT_EQ(List_Sshd_Allowed_Users(&names), 2);
    EXPECT_STREQ(names[1].name, "the boss");
    free(names);

    const SSHD_USER_NAME twice[] = {{"bob"}, {"bob"}};
    EXPECT_EQ(Update_Sshd_Allowed_User(twice, 2), -1);
    EXPECT_EQ(rig::content(user_config), "AllowUsers ann \"the boss\"\n");
    EXPECT_EQ(Add_Sshd_Allowed_User("ann"), 0);
    EXPECT_EQ(Add_Sshd_Allowed_User("carl"), 0);
    EXPECT_EQ(Remove_Sshd_Allowed_User("nobody"), 0);
    EXPECT_EQ(Remove_Sshd_Allowed_User("ann"), 0);
    EXPECT_EQ(rig::content(user_config), "AllowUsers \"the boss\" carl\n");
    EXPECT_EQ(Update_Sshd_Allowed_User(nullptr, 0), 0);
    EXPECT_EQ(rig::content(user_config), "AllowUsers\n");
    EXPECT_EQ(List_Sshd_Allowed_Users(&names), 0);
    free(names);
    EXPECT_EQ(sshd_get_root_item(), nullptr);
}

TEST(SshdUserConfig, NoAllowedUserIsLostAmongProcesses) {
    constexpr int users_each = 40;
    rig::put_folder("/etc/config/ssh");
    const auto add_users = [](const std::string &prefix) {
        int failed = 0;
        for (int i = 0; i < users_each; ++i)
            failed += Add_Sshd_Allowed_User((prefix + std::to_string(i)).c_str()) != 0;
        return failed;
    };
    const pid_t children[] = {rig::in_child([&] { return add_users("a"); }),
                              rig::in_child([&] { return add_users("b"); })};
    for (const pid_t child : children)
        EXPECT_EQ(rig::exit_status_of(child), 0);
    SSHD_USER_NAME *names = nullptr;
    EXPECT_EQ(List_Sshd_Allowed_Users(&names), 2 * users_each);
    free(names);
}

TEST(SshdConfig, WritesTenLinesAndAlwaysAllowsTheAdministrator) {
    rig::put(user_config, "AllowUsers \"the boss\"\n");
    rig::set("LOGIN", "SSH AllowTcpForwarding", "true");
    EXPECT_EQ(Make_Sshd_Conf(), 0);
    EXPECT_EQ(rig::content(sshd_config), std::string{fixed_lines} + "AllowTcpForwarding no\n" +
                                             "AllowUsers \"the boss\" admin\n" + algorithm_lines);
    rig::set("LOGIN", "SSH AllowTcpForwarding", "TRUE");
    EXPECT_EQ(Make_Sshd_Conf(), 0);
    EXPECT_HAS(rig::content(sshd_config), "AllowTcpForwarding yes\n");
}

TEST(SshdConfig, RendersEachAccountSoThatTheDaemonReadsItWhole) {
    const std::string head = std::string{fixed_lines} + "AllowTcpForwarding no\n";
    const std::pair<std::vector<std::string>, std::optional<std::string>> cases[] = {
        {{}, "AllowUsers admin\n"},
        {{"admin", "ann"}, "AllowUsers admin ann\n"},
        {{"the boss", "o'brien", "DOM\\ann", "#x", "a#b"},
         "AllowUsers \"the boss\" \"o'brien\" \"DOM\\\\ann\" \"#x\" a#b\n"},
        {{"ann", "a\"b"}, std::nullopt},
        {{"a\nb"}, std::nullopt},
        {{""}, std::nullopt},
    };
    for (const auto &[allowed, line] : cases)
        EXPECT_EQ(ostra::render_sshd_config({.allowed = allowed}),
                  line ? std::optional{head + *line + algorithm_lines} : std::nullopt)
            << (allowed.empty() ? "" : allowed.back());
    EXPECT_HAS(*ostra::render_sshd_config({.tcp_forwarding = true}), "AllowTcpForwarding yes\n");
}

TEST(SshdConfig, LeavesTheFileAloneWhenTheListCannotBeRead) {
    rig::put(sshd_config, "old");
    rig::put_folder(user_config);
    EXPECT_EQ(Make_Sshd_Conf(), -1);
    EXPECT_EQ(rig::content(sshd_config), "old");
}

TEST(SshdConfig, TheDaemonReadsIt) {
    rig::add_user("sshd", 74, 65534, "/run/sshd");
    rig::put_folder("/run/sshd");
    rig::put_folder("/etc/ssh");
    ASSERT_EQ(rig::shell("ssh-keygen -q -t rsa -b 1024 -N '' -f /etc/ssh/ssh_host_rsa_key").status, 0);
    rig::put(user_config, "AllowUsers ann \"the boss\"\n");
    EXPECT_EQ(Add_Sshd_Allowed_User("o'brien"), 0);
    EXPECT_EQ(Add_Sshd_Allowed_User("DOM\\carl"), 0);
    EXPECT_EQ(Add_Sshd_Allowed_User("a\"b"), -1);
    EXPECT_EQ(Add_Sshd_Allowed_User("a\nb"), -1);
    EXPECT_EQ(Make_Sshd_Conf(), 0);
    ASSERT_EQ(rig::shell(std::string{"/usr/sbin/sshd -t -f "} + sshd_config).status, 0);
    const rig::Ran ran = rig::shell(std::string{"/usr/sbin/sshd -T -f "} + sshd_config);
    EXPECT_EQ(ran.status, 0) << ran.output;
    EXPECT_HAS(ran.output, "allowusers ann\nallowusers the boss\nallowusers o'brien\nallowusers DOM\\carl\n"
                           "allowusers admin\n");
    EXPECT_HAS(ran.output, "allowtcpforwarding no\n");
    EXPECT_HAS(ran.output, "permitrootlogin yes\n");
    EXPECT_LACKS(ran.output, "chacha20-poly1305");
    EXPECT_LACKS(ran.output, "umac-64-etm");
}

TEST(SshdConfig, KicksOnlyTheUsersSessions) {
    const pid_t session = fork();
    if (session == 0) {
        execl("/bin/sleep", "sshd: ann@pts/3", "30", nullptr);
        _exit(127);
    }
    const pid_t other = fork();
    if (other == 0) {
        execl("/bin/sleep", "sshd: anne@pts/4", "30", nullptr);
        _exit(127);
    }
    ASSERT_TRUE(rig::eventually(
        [&] { return rig::content("/proc/" + std::to_string(session) + "/cmdline").starts_with("sshd"); }));
    EXPECT_EQ(Kick_Sshd_Connected_User("ann"), 0);
    int status = 0;
    EXPECT_EQ(waitpid(session, &status, 0), session);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP);
    EXPECT_NE(Kick_Sshd_Connected_User("bob"), 0);
    kill(other, SIGKILL);
    waitpid(other, &status, 0);
}
