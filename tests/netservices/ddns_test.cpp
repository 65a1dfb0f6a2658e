/*
 * Drives the DDNS settings functions against replaced system scripts and compares what they leave
 * behind: keys in the main configuration, keys in the working copy under /var, the crontab and the
 * commands that were run. A test first puts its starting state in place, then calls the function,
 * then checks the return value and those traces. EXPECT_COMMANDS covers the commands run since the
 * previous check, so its place in a test matters. The update script's answer travels through
 * /tmp/ddns.result, which is how tests make an update succeed or fail. The last test hands the
 * produced crontab to a real crond.
 */
#include <ostra/netservices.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char ddns[] = "DDNS";
constexpr char copy[] = "/var/ddns_tmp.conf";
constexpr char crontab[] = "/etc/config/crontab";
constexpr char other_job[] = "0 3 * * * /sbin/other_job\n";
constexpr char daily[] = "0 5 * * * /etc/init.d/ddns_update.sh\n";
constexpr char update[] = "/etc/init.d/ddns_update_for_cgi.sh";
constexpr char address_script[] = "/etc/init.d/get_external_ip.sh";

/// The update script leaves `code` as its result, or no result file when `code` is empty.
void update_gives(const std::string &code) {
    rig::stand_in(
        update, {.script = code.empty() ? "rm -f /tmp/ddns.result" : "echo " + code + " > /tmp/ddns.result"});
}

// The crontab starts with a job that is not DDNS's, so each exact comparison of the file also
// shows that foreign lines survive. The update succeeds with 0 until a test calls update_gives()
// again, which must come after this call.
void stand_ins() {
    rig::stand_ins(
        {"/usr/bin/crontab", "/sbin/daemon_mgr", "/usr/sbin/noip2c", "/etc/init.d/selfhost-updater.sh"});
    rig::put(crontab, other_job);
    update_gives("0");
}

// A complete account that passes the checks for user, password and host name; tests blank or
// change one field from here. The password holds `&` and `|` so that a shell that got it unquoted
// would split it. Fields not set here are zero, among them check_minutes and server_type.
DDNS_INFO account() {
    DDNS_INFO info{};
    info.enable = 1;
    info.support = 1;
    strcpy(info.user_name, "ann");
    strcpy(info.password, "a&b|c");
    strcpy(info.host_name, "shed.example");
    strcpy(info.device, "eth0");
    strcpy(info.config_file, "/etc/ddns_update.conf");
    info.alt_port = 80;
    return info;
}

} // namespace

TEST(Ddns, AnOlderClearPasswordMovesToItsEncodedKey) {
    // Reading is what moves the password: afterwards the clear key is gone and the encoded key
    // does not contain the clear text.
    rig::set(ddns, "Password", "old secret");
    char password[64] = "x";
    EXPECT_EQ(Get_DDNS_User_Password(password, sizeof password), 0);
    EXPECT_STREQ(password, "old secret");
    EXPECT_EQ(rig::setting(ddns, "Password"), rig::missing);
    const std::string encoded = rig::setting(ddns, "ePassword");
    EXPECT_NE(encoded, rig::missing);
    EXPECT_LACKS(encoded, "old secret");
    // Four bytes hold three characters and the terminator, so "old secret" is cut to "old" and the
    // call still reports success.
    EXPECT_EQ(Get_DDNS_User_Password(password, 4), 0);
    EXPECT_STREQ(password, "old");

    EXPECT_EQ(Set_DDNS_User_Password("new"), 1);
    EXPECT_EQ(Get_DDNS_User_Password(password, sizeof password), 0);
    EXPECT_STREQ(password, "new");
    // The setter reports success with 1, so 0 here is a refusal, for a line break as well as for
    // null. The getter counts the other way: 0 is success and -1 failure.
    EXPECT_EQ(Set_DDNS_User_Password("two\nlines"), 0);
    EXPECT_EQ(Set_DDNS_User_Password(nullptr), 0);
    EXPECT_EQ(Get_DDNS_User_Password(nullptr, 8), -1);
}

TEST(Ddns, TheWorkingCopyIsWrittenOnce) {
    DDNS_INFO info = account();
    // A zero port stands for an unset one: its key must be absent from the copy, as Use Local IP
    // is, rather than written as 0.
    info.alt_port = 0;
    {
        // Counts the replacements of the copy while the block runs. All the fields have to go out
        // in a single one, so a reader can't meet a half-written account.
        const rig::Replacements replaced{copy};
        EXPECT_EQ(Set_DDNS_TEMP_Info(&info), 1);
        EXPECT_EQ(replaced.count(), 1);
    }
    EXPECT_EQ(rig::setting(ddns, "User Name", copy), "ann");
    EXPECT_EQ(rig::setting(ddns, "Enable", copy), "TRUE");
    EXPECT_EQ(rig::setting(ddns, "Alt Port", copy), rig::missing);
    EXPECT_EQ(rig::setting(ddns, "Use Local IP", copy), rig::missing);
    EXPECT_EQ(rig::setting(ddns, "Password", copy), rig::missing);

    // The copy has no Alt Port, so the value read back has to come from the main configuration.
    // This is how the two files layer: the copy first, then the main settings for what it lacks.
    rig::set(ddns, "Alt Port", "8245");
    DDNS_INFO read{};
    EXPECT_EQ(Get_DDNS_TEMP_Info(&read), 1);
    EXPECT_STREQ(read.password, "a&b|c");
    EXPECT_STREQ(read.host_name, "shed.example");
    EXPECT_EQ(read.alt_port, 8245);
    EXPECT_EQ(read.enable, 1);

    strcpy(info.host_name, "two\nlines");
    EXPECT_EQ(Set_DDNS_TEMP_Info(&info), 0);
    // Fills the whole array and leaves no terminator. The host name is made valid again on the
    // next line, so the refusal can come from mx alone.
    memset(info.mx, 'm', sizeof info.mx);
    strcpy(info.host_name, "shed");
    EXPECT_EQ(Set_DDNS_TEMP_Info(&info), 0);
    // Still the name from the first write, because neither refused call touched the copy.
    EXPECT_EQ(rig::setting(ddns, "Host Name", copy), "shed.example");
}

TEST(Ddns, TheDisplayTextsComeFromTheWorkingCopy) {
    // The copy holds just these three keys, and the main configuration none, so the device, port
    // 80, support and enable values checked below are the defaults.
    rig::put(copy, "[DDNS]\nNext Check for Connection IP = 0\nLast DDNS Update Time = 0\n"
                   "Update Server Response = 7\n");
    DDNS_INFO info{};
    EXPECT_EQ(Get_DDNS_Info(&info), 1);
    EXPECT_STREQ(info.last_check, "--");
    EXPECT_STRNE(info.next_check, "--");
    EXPECT_HAS(info.last_update, " ");
    EXPECT_EQ(info.response, 7);
    EXPECT_STREQ(info.device, "eth0");
    EXPECT_EQ(info.alt_port, 80);
    EXPECT_EQ(info.support, 1);
    EXPECT_EQ(info.enable, 0);
}

TEST(Ddns, EnablingInstallsTheCheckLineForItsMinutes) {
    const struct {
        const char *minutes;
        std::string line;
    } cases[] = {
        {"60", "0 * * * * /etc/init.d/check_ddns_external_ip.sh 1>/dev/null 2>/dev/null\n"},
        {"15", "*/15 * * * * /etc/init.d/check_ddns_external_ip.sh 1>/dev/null 2>/dev/null\n"},
        {"0", "\n"},
    };
    stand_ins();
    for (const auto &c : cases) {
        rig::set(ddns, "Check External IP", c.minutes);
        EXPECT_EQ(Enable_DDNS(1), 0);
        // Each pass starts from the crontab that the pass before left. The exact match therefore
        // shows that old daily and check lines are replaced and do not pile up.
        EXPECT_EQ(rig::content(crontab), std::string{other_job} + daily + c.line) << c.minutes;
        // The crontab is loaded before the update script runs.
        EXPECT_COMMANDS("/usr/bin/crontab /etc/config/crontab -c /tmp/cron/crontabs", update);
    }
    EXPECT_EQ(rig::setting(ddns, "Enable"), "TRUE");
    EXPECT_EQ(rig::setting(ddns, "Enable", copy), "TRUE");
    // Neither on nor off: the call returns 0 without running a command.
    EXPECT_EQ(Enable_DDNS(7), 0);
    EXPECT_COMMANDS();
}

TEST(Ddns, AFailedUpdateLeavesDdnsAsItWas) {
    stand_ins();
    // The number in the result file becomes the return value of Enable_DDNS, so 3 comes back
    // unchanged.
    update_gives("3");
    EXPECT_EQ(Enable_DDNS(1), 3);
    EXPECT_EQ(rig::setting(ddns, "Enable"), "FALSE");
    // The empty check line of 0 minutes stays.
    EXPECT_EQ(rig::content(crontab), std::string{other_job} + "\n");

    // The same failure with DDNS on beforehand: the earlier state is now TRUE, so the key stays
    // TRUE and the daily line stays in the crontab.
    rig::set(ddns, "Enable", "TRUE");
    EXPECT_EQ(Enable_DDNS(1), 3);
    EXPECT_EQ(rig::setting(ddns, "Enable"), "TRUE");
    EXPECT_HAS(rig::content(crontab), daily);

    // A missing result file counts as success.
    update_gives("");
    EXPECT_EQ(Enable_DDNS(1), 0);
}

TEST(Ddns, TheNoIpClientKeepsTheNameItself) {
    stand_ins();
    // With server type 5 the noip2 daemon does the repeating work. Turning DDNS off stops that
    // daemon and leaves the crontab alone.
    rig::set(ddns, "Server Type", "5");
    rig::set(ddns, "Enable", "TRUE");
    EXPECT_EQ(Enable_DDNS(0), 0);
    EXPECT_COMMANDS("/sbin/daemon_mgr noip2 stop '/usr/sbin/noip2 1>/dev/null 2>/dev/null'");
    EXPECT_EQ(rig::content(crontab), other_job);
    EXPECT_EQ(rig::setting(ddns, "Enable"), "FALSE");

    // A daily line left from another server type has to go when type 5 is enabled. Here the
    // crontab is reloaded after the update, the reverse of the order for the other types.
    rig::put(crontab, std::string{other_job} + daily);
    update_gives("");
    EXPECT_EQ(Enable_DDNS(1), 0);
    EXPECT_COMMANDS(update, "/usr/bin/crontab /etc/config/crontab -c /tmp/cron/crontabs");
    EXPECT_EQ(rig::content(crontab), other_job);

    // Type 9 has its own script to take the name offline, and the crontab is loaded again after
    // it.
    rig::set(ddns, "Server Type", "9");
    EXPECT_EQ(Enable_DDNS(0), 0);
    EXPECT_COMMANDS("/etc/init.d/selfhost-updater.sh offline",
                    "/usr/bin/crontab /etc/config/crontab -c /tmp/cron/crontabs");
}

TEST(Ddns, SavingChecksTheAccountFirst) {
    stand_ins();
    DDNS_INFO info = account();
    // Each missing field has its own code: 14 for the user, 15 for the password, 16 for the host
    // name. The check comes before any command or write, which the two expectations after the
    // three calls confirm.
    info.user_name[0] = '\0';
    EXPECT_EQ(Set_DDNS_Info(&info), 14);
    info = account();
    info.password[0] = '\0';
    EXPECT_EQ(Set_DDNS_Info(&info), 15);
    info = account();
    info.host_name[0] = '\0';
    EXPECT_EQ(Set_DDNS_Info(&info), 16);
    EXPECT_COMMANDS();
    EXPECT_EQ(rig::setting(ddns, "User Name"), rig::missing);

    info = account();
    // With DDNS off the account goes to the working copy and the main configuration stays without
    // it.
    info.enable = 0;
    EXPECT_EQ(Set_DDNS_Info(&info), 0);
    EXPECT_EQ(rig::setting(ddns, "User Name", copy), "ann");
    EXPECT_EQ(rig::setting(ddns, "User Name"), rig::missing);
}

TEST(Ddns, SavingRunsAnUpdateOnlyWhenSomethingChanged) {
    stand_ins();
    // No line end after the address, unlike in the later tests. Code that always dropped the last
    // character would store 203.0.113. here.
    rig::stand_in(address_script, {.output = "203.0.113.7"});
    DDNS_INFO info = account();
    info.check_minutes = 15;
    EXPECT_EQ(Set_DDNS_Info(&info), 0);
    EXPECT_COMMANDS(address_script, "/usr/bin/crontab /etc/config/crontab -c /tmp/cron/crontabs", update);
    // The address script's last character is part of the address when it is not a line end.
    EXPECT_STREQ(info.ip, "203.0.113.7");
    EXPECT_EQ(rig::setting(ddns, "IP Address"), "203.0.113.7");
    EXPECT_EQ(rig::content("/etc/config/ddns_extranl_ip"), "203.0.113.7\n");
    EXPECT_EQ(rig::content("/var/ddns_extranl_ip"), "203.0.113.7\n");
    EXPECT_EQ(rig::setting(ddns, "Enable"), "TRUE");
    EXPECT_EQ(rig::setting(ddns, "ePassword", copy) == rig::missing, false);
    char password[16] = "";
    EXPECT_EQ(Get_DDNS_User_Password(password, sizeof password), 0);
    EXPECT_STREQ(password, "a&b|c");

    // The same address, now with a line end, and the same account: nothing differs from what is
    // stored, so the address is asked for and no update follows.
    rig::stand_in(address_script, {.output = "203.0.113.7\n"});
    EXPECT_EQ(Set_DDNS_Info(&info), 0);
    EXPECT_COMMANDS(address_script);

    // An empty answer leaves the address as it was.
    rig::stand_in(address_script);
    // The changed address in the record is itself a difference, so the update runs again, while
    // the two address files keep the last address that the script gave.
    strcpy(info.ip, "198.51.100.1");
    EXPECT_EQ(Set_DDNS_Info(&info), 0);
    EXPECT_STREQ(info.ip, "198.51.100.1");
    EXPECT_EQ(rig::content("/etc/config/ddns_extranl_ip"), "203.0.113.7\n");
    EXPECT_COMMANDS(address_script, "/usr/bin/crontab /etc/config/crontab -c /tmp/cron/crontabs", update);
}

TEST(Ddns, AFailedUpdatePutsTheOldSettingsBack) {
    stand_ins();
    rig::stand_in(address_script, {.output = "203.0.113.7\n"});
    DDNS_INFO info = account();
    // This save has to succeed, as its values are the old settings that the failed one must return
    // to.
    ASSERT_EQ(Set_DDNS_Info(&info), 0);

    update_gives("4");
    // Three fields change at once, so a restore that covered just some of them would show. Both
    // the main configuration and the working copy are checked.
    info.alt_port = 8245;
    info.use_local_ip = 1;
    strcpy(info.host_name, "barn.example");
    EXPECT_EQ(Set_DDNS_Info(&info), 4);
    EXPECT_EQ(rig::setting(ddns, "Host Name"), "shed.example");
    EXPECT_EQ(rig::setting(ddns, "Alt Port"), "80");
    EXPECT_EQ(rig::setting(ddns, "Use Local IP"), "0");
    EXPECT_EQ(rig::setting(ddns, "Host Name", copy), "shed.example");
    EXPECT_EQ(rig::setting(ddns, "Enable"), "TRUE");
}

// A result that another user left at the result's name in /tmp, or a FIFO there, does not undo the update.
TEST(Ddns, OnlyTheScriptsOwnResultCounts) {
    stand_ins();
    rig::stand_in(address_script, {.output = "203.0.113.7\n"});
    rig::stand_in(update);
    DDNS_INFO info = account();
    for (const bool fifo : {false, true}) {
        rig::erase("/tmp/ddns.result");
        // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so
        // a plain open would hang the save.
        if (fifo)
            ASSERT_EQ(mkfifo("/tmp/ddns.result", 0666), 0);
        else if (rig::has_many_ids()) {
            rig::put("/tmp/ddns.result", "4\n");
            ASSERT_EQ(chown("/tmp/ddns.result", 65534, 65534), 0);
        } else
            continue;
        // A different host name in each pass makes the save a change. Without one the update would
        // not run and the pass would prove nothing.
        strcpy(info.host_name, fifo ? "barn.example" : "shed.example");
        EXPECT_EQ(Set_DDNS_Info(&info), 0) << fifo;
        EXPECT_EQ(rig::setting(ddns, "Host Name"), info.host_name) << fifo;
    }
}

TEST(Ddns, TheNoIpClientGetsTheAccount) {
    stand_ins();
    rig::stand_in(address_script, {.output = "203.0.113.7\n"});
    // Status 1 is grep's answer for no match, here no `up` in the interface's state file. The
    // account is still handed to noip2c.
    rig::stand_in("/bin/grep", {.status = 1});
    update_gives("");
    DDNS_INFO info = account();
    info.server_type = 5;
    EXPECT_EQ(Set_DDNS_Info(&info), 0);
    // The password arrives whole with its `&` and `|`. The client is configured before the update
    // script runs, and the crontab is loaded last.
    EXPECT_COMMANDS(address_script, "/bin/grep up /sys/class/net/eth0/operstate",
                    "/usr/sbin/noip2c -C -u ann -p a&b|c -n shed.example -U 5", update,
                    "/usr/bin/crontab /etc/config/crontab -c /tmp/cron/crontabs");
}

TEST(Ddns, RestoringReportsTheFieldThatFailed) {
    DDNS_INFO info = account();
    EXPECT_EQ(Restore_DDNS_Info(&info), 0);
    EXPECT_EQ(rig::setting(ddns, "Host Name"), "shed.example");
    // Restoring writes no key for port 80, while a save, as in
    // AFailedUpdatePutsTheOldSettingsBack, leaves the key at 80.
    EXPECT_EQ(rig::setting(ddns, "Alt Port"), rig::missing);
    // The negative error number tells the failures apart: the line break in mx gives -ENOEXEC, and
    // the first write that is refused while `frozen` lives gives -EINTR.
    strcpy(info.mx, "a\nb");
    EXPECT_EQ(Restore_DDNS_Info(&info), -ENOEXEC);
    info = account();
    const rig::ReadOnly frozen;
    EXPECT_EQ(Restore_DDNS_Info(&info), -EINTR);
}

TEST(Ddns, RealCrondTakesTheLines) {
    stand_ins();
    rig::put("/usr/bin/crontab", "#!/bin/sh\nexec busybox crontab \"$@\"\n", 0755);
    rig::put_folder("/tmp/cron/crontabs");
    rig::set(ddns, "Check External IP", "15");
    ASSERT_EQ(Enable_DDNS(1), 0);
    // crond does not end by itself in the foreground, so timeout stops it after a second; by then
    // it has logged the parsed lines.
    rig::shell("timeout 1 busybox crond -f -l 0 -L /tmp/crond.log -c /tmp/cron/crontabs");
    // crond shows the minutes and hours that it parsed as rows of bits.
    const std::string parsed = rig::content("/tmp/crond.log");
    std::string quarters(60, '0');
    for (const int minute : {0, 15, 30, 45})
        quarters[static_cast<size_t>(minute)] = '1';
    EXPECT_HAS(parsed, quarters + "\n" + std::string(24, '1') + "\n");
    // The daily line `0 5`: minute 0 is the first of 60 characters, and hour 5 is the sixth of 24,
    // after five zeros.
    EXPECT_HAS(parsed, "1" + std::string(59, '0') + "\n000001" + std::string(18, '0') + "\n");
    EXPECT_LACKS(parsed, "parse error");
}
