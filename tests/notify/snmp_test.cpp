#include <ostra/notify.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char snmpd_conf[] = "/etc/config/snmpd.conf";
constexpr char snmpd_var_conf[] = "/etc/config/snmpd.var.conf";
// The agent's own state file, from which the library reads the engine id; tests write it by hand
// to play an agent that has run.
constexpr char agent_state[] = "/var/ucd-snmp/snmpd.conf";
constexpr char init_script[] = "/etc/init.d/snmp";
constexpr char snmptrap[] = "/usr/local/bin/snmptrap";

SNMP_CONFIG config(unsigned version, unsigned auth_type = 0) {
    SNMP_CONFIG made{.service_enable = 1,
                     .listen_port = 161,
                     .version = version,
                     .auth_type = auth_type,
                     .auth_protocol = 1};
    std::strcpy(made.community, "public");
    std::strcpy(made.user, "monitor");
    std::strcpy(made.auth_key, "auth pass");
    std::strcpy(made.priv_key, "priv pass");
    made.traps[0] = {SNMP_EVENT_WARNING | SNMP_EVENT_ERROR, "10.0.0.9"};
    made.traps[1] = {SNMP_EVENT_INFORMATION, "10.0.0.8"};
    return made;
}

} // namespace

TEST(Snmp, SwitchesStoreAndControlTheAgent) {
    rig::stand_in(init_script);
    EXPECT_EQ(Is_SNMP_Enable(), 0);
    {
        const rig::ReadOnly settings;
        EXPECT_EQ(Enable_SNMP(), -1);
    }
    EXPECT_EQ(Enable_SNMP(), 0);
    EXPECT_EQ(Is_SNMP_Enable(), 1);
    // The result is not zero although the switch is then on, so it cannot be tested the way that
    // of Enable_SNMP is.
    EXPECT_NE(Enable_SNMPTrap(), 0);
    EXPECT_EQ(Is_SNMPTrap_Enable(), 1);
    EXPECT_EQ(Start_SNMP_Service(), 0);
    EXPECT_EQ(Disable_SNMP(), 0);
    EXPECT_EQ(Is_SNMP_Enable(), 0);
    // One start and one stop are all that the calls above may run; enabling and starting together
    // must not start the agent twice.
    EXPECT_COMMANDS("/etc/init.d/snmp start", "/etc/init.d/snmp stop");

    // With a script that fails, restarting and stopping report -1, while Enable_SNMP still returns
    // 0.
    rig::stand_in(init_script, {.status = 1});
    EXPECT_EQ(restart_snmpd(), -1);
    EXPECT_EQ(Stop_SNMP_Service(), -1);
    EXPECT_EQ(Enable_SNMP(), 0);
    // Drops the calls of the failing script, so that the empty list at the end shows that
    // Disable_SNMP stops nothing when its setting cannot be stored.
    rig::commands();
    const rig::ReadOnly settings;
    EXPECT_EQ(Disable_SNMP(), -1);
    EXPECT_EQ(Disable_SNMPTrap(), 0);
    EXPECT_EQ(Set_SNMPTrap_Conf("public", "10.0.0.1"), -EIO);
    EXPECT_COMMANDS();
}

TEST(Snmp, TrapSettingsAndDirectivesAreWholeLines) {
    EXPECT_EQ(Set_SNMPTrap_Conf("public", "10.0.0.1"), 0);
    char community[128], host[128], contact[128], location[128];
    EXPECT_EQ(Get_SNMPTrap_Conf(community, host), 0);
    EXPECT_STREQ(community, "public");
    EXPECT_STREQ(host, "10.0.0.1");
    EXPECT_EQ(Get_SNMPTrap_Conf(nullptr, host), -1);

    const std::string long_contact(100, 'c');
    rig::put(snmpd_conf, "syslocation attic\n\nsyscontact " + long_contact + "\nrwuser admin\n");
    // The missing community makes the result -1, yet the contact is still filled in, so a caller
    // may get part of the values along with an error.
    EXPECT_EQ(Get_SNMP_Conf(community, contact, location), -1);
    EXPECT_EQ(contact, long_contact);
    EXPECT_EQ(Set_SNMP_Conf("private", "ann@example.com", "the hall"), 0);
    // Known directives are replaced where they stand, the missing one is added at the end, the
    // blank line goes, and rwuser, which the call does not manage, is kept.
    EXPECT_EQ(rig::content(snmpd_conf),
              "syslocation the hall\nsyscontact ann@example.com\nrwuser admin\nrocommunity private\n");
    EXPECT_EQ(Get_SNMP_Conf(community, contact, location), 0);
    EXPECT_STREQ(community, "private");
    EXPECT_STREQ(contact, "ann@example.com");
    EXPECT_STREQ(location, "the hall");

    // A blank or tab would split the directive, a quote or backslash would change how it is
    // parsed, and a newline would add a directive of its own, here one that grants write access.
    for (const char *bad : {"pub lic", "pub\tlic", "pub\"lic", "pub\\lic", "pub\nrwcommunity x"})
        EXPECT_EQ(Set_SNMP_Conf(bad, "c", "l"), -1) << bad;
    EXPECT_EQ(Set_SNMP_Conf("ok", "c\nrwcommunity x", "l"), -1);
    EXPECT_EQ(Set_SNMP_Conf(nullptr, "c", "l"), -1);
    EXPECT_EQ(rig::content(snmpd_conf),
              "syslocation the hall\nsyscontact ann@example.com\nrwuser admin\nrocommunity private\n");
    rig::erase(snmpd_conf);
    EXPECT_EQ(Set_SNMP_Conf("public", "", "x"), 0);
    // Without a file the directives are written in a fixed order, and an empty contact is allowed.
    EXPECT_EQ(rig::content(snmpd_conf), "syscontact \nsyslocation x\nrocommunity public\n");
}

TEST(Snmp, AVersion3ConfigurationWritesTheAgentsFilesOnce) {
    rig::stand_in(init_script);
    rig::put(snmpd_conf, "syscontact old\n");
    SNMP_CONFIG wanted = config(3, 2);
    {
        // Counts how often each file is replaced while the block lasts. One replacement each means
        // that no reader can meet a half-applied configuration between two writes of the same
        // file.
        const rig::Replacements main_file{rig::main_config}, agent_file{snmpd_conf};
        EXPECT_EQ(Set_SNMP_Config(&wanted), 0);
        EXPECT_EQ(main_file.count(), 1);
        EXPECT_EQ(agent_file.count(), 1);
    }
    // Under version 3 the communities are written empty, so access rests on the user alone; auth
    // type 2 is what adds "priv" to the rouser line.
    EXPECT_EQ(rig::content(snmpd_conf), "syscontact \"\"\nsyslocation \"\"\nagentAddress udp:161,udp6:161\n"
                                        "rocommunity \"\"\nrocommunity6 \"\"\nrouser monitor priv\n");
    EXPECT_EQ(rig::content(snmpd_var_conf), "createUser monitor SHA \"auth pass\" DES \"priv pass\"");
    // The file holds both passphrases in plain text, so only its owner may read it.
    EXPECT_EQ(rig::mode_of(snmpd_var_conf), 0600);
    EXPECT_EQ(rig::content("/tmp/new_snmpd_conf.flag"), "User monitor");
    // The copy in /tmp holds the file as it was before the call, not the new text.
    EXPECT_EQ(rig::content("/tmp/snmpd.conf"), "syscontact old\n");
    EXPECT_EQ(rig::mode_of("/tmp/snmpd.conf"), 0600);
    EXPECT_COMMANDS("/etc/init.d/snmp restart");
    EXPECT_EQ(rig::setting("SNMP", "Engine ID"), rig::missing);
    // The key is not stored as plain text; that it can be recovered is shown when it is read back
    // below.
    EXPECT_NE(rig::setting("SNMP", "Auth Key"), "auth pass");
    EXPECT_EQ(rig::setting("SNMP", "Notify Type"), rig::missing);

    SNMP_CONFIG read;
    EXPECT_EQ(Get_SNMP_Config(&read), 0);
    // The count covers all three entries, the empty one included. The mask 6 of the first is
    // warning and error together.
    EXPECT_EQ(read.trap_count, 3U);
    EXPECT_STREQ(read.auth_key, "auth pass");
    EXPECT_STREQ(read.priv_key, "priv pass");
    EXPECT_EQ(read.traps[0].event_mask, 6U);
    EXPECT_STREQ(read.traps[1].host, "10.0.0.8");
    EXPECT_EQ(read.traps[2].event_mask, 0U);
    // wanted never had its count set, so it is made equal on both sides. As read starts
    // uninitialised, the comparison holds only if Get_SNMP_Config fills the whole struct, the
    // bytes behind each string's end included.
    read.trap_count = 0;
    wanted.trap_count = 0;
    EXPECT_EQ(std::memcmp(&read, &wanted, sizeof read), 0);

    // Of two lines for the same user the later one counts, so 0x8000bb is stored.
    rig::put(agent_state, "usmUser 1 3 0x8000aa monitor\nusmUser 1 3 0x8000bb monitor\n");
    wanted.auth_type = 1;
    EXPECT_EQ(Set_SNMP_Config(&wanted), 0);
    EXPECT_EQ(rig::content(snmpd_var_conf), "createUser monitor SHA \"auth pass\"");
    EXPECT_EQ(rig::setting("SNMP", "Engine ID"), "0x8000bb");
    EXPECT_COMMANDS("/etc/init.d/snmp restart");
    // The same configuration again runs no command; switching the service off afterwards gives a
    // stop instead of a restart.
    EXPECT_EQ(Set_SNMP_Config(&wanted), 0);
    EXPECT_COMMANDS();
    wanted.service_enable = 0;
    EXPECT_EQ(Set_SNMP_Config(&wanted), 0);
    EXPECT_COMMANDS("/etc/init.d/snmp stop");
}

// Anyone may put a link at the names of the agent's copy and of the new user's flag in /tmp: neither is
// written through, and each becomes a file of its own.
TEST(Snmp, TheCopiesInTmpAreNotWrittenThroughALink) {
    rig::stand_in(init_script);
    rig::put(snmpd_conf, "syscontact old\n");
    rig::put("/tmp/kept", "precious");
    rig::put_link("/tmp/snmpd.conf", "/tmp/kept");
    rig::put_link("/tmp/new_snmpd_conf.flag", "/tmp/kept");
    SNMP_CONFIG wanted = config(3, 2);
    EXPECT_EQ(Set_SNMP_Config(&wanted), 0);
    EXPECT_EQ(rig::content("/tmp/kept"), "precious");
    for (const char *copy : {"/tmp/snmpd.conf", "/tmp/new_snmpd_conf.flag"}) {
        // lstat is needed because stat would follow a link left in place and report the regular
        // file /tmp/kept.
        struct stat info {};
        ASSERT_EQ(lstat(copy, &info), 0) << copy;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << copy;
    }
    EXPECT_EQ(rig::content("/tmp/snmpd.conf"), "syscontact old\n");
    EXPECT_EQ(rig::content("/tmp/new_snmpd_conf.flag"), "User monitor");
}

// A restore takes only the system's own copy: not a link, not another user's file, and no FIFO is waited on.
TEST(Snmp, ARestoreTakesOnlyTheSystemsOwnCopy) {
    rig::put(snmpd_conf, "syscontact mine\n");
    rig::put("/tmp/kept", "rwcommunity open\n");
    // Following this link would put an open write community into the agent's file.
    rig::put_link("/tmp/snmpd.conf", "/tmp/kept");
    EXPECT_NE(Restore_SNMP_Config(), 0);
    rig::erase("/tmp/snmpd.conf");
    // Opening a FIFO for reading waits for a writer, so a restore that did not guard against it
    // would hang the test here.
    ASSERT_EQ(mkfifo("/tmp/snmpd.conf", 0666), 0);
    EXPECT_NE(Restore_SNMP_Config(), 0);
    rig::erase("/tmp/snmpd.conf");
    // Giving the file to user 1000 works only where the test may use more than one id, so this
    // case is left out elsewhere.
    if (rig::has_many_ids()) {
        rig::put("/tmp/snmpd.conf", "rwcommunity open\n");
        ASSERT_EQ(chown("/tmp/snmpd.conf", 1000, 1000), 0);
        EXPECT_NE(Restore_SNMP_Config(), 0);
    }
    EXPECT_EQ(rig::content(snmpd_conf), "syscontact mine\n");

    // The refused file has to go first, so that the copy taken next belongs to the process itself.
    // Changing the configuration in between shows that the restore really brings the old text
    // back.
    rig::erase("/tmp/snmpd.conf");
    EXPECT_EQ(Backup_SNMP_Config(), 0);
    rig::put(snmpd_conf, "syscontact later\n");
    EXPECT_EQ(Restore_SNMP_Config(), 0);
    EXPECT_EQ(rig::content(snmpd_conf), "syscontact mine\n");
}

TEST(Snmp, ANewCommunityIsAppliedUnderVersions1And2) {
    rig::stand_in(init_script);
    SNMP_CONFIG wanted = config(2);
    EXPECT_EQ(Set_SNMP_Config(&wanted), 0);
    // Without version 3 there is no rouser line and no createUser line, so the file for users is
    // empty.
    EXPECT_EQ(rig::content(snmpd_conf), "syscontact \"\"\nsyslocation \"\"\nagentAddress udp:161,udp6:161\n"
                                        "rocommunity public\nrocommunity6 public\n");
    EXPECT_EQ(rig::content(snmpd_var_conf), "");
    EXPECT_COMMANDS("/etc/init.d/snmp restart");
    // The first call of each round settles the version, and its commands are dropped. After that
    // only the community differs, so the one restart must come from it. "second" and "third"
    // differ from each other and from "public", so each round is a real change.
    for (unsigned version : {2U, 1U}) {
        wanted.version = version;
        EXPECT_EQ(Set_SNMP_Config(&wanted), 0);
        rig::commands();
        std::strcpy(wanted.community, version == 2 ? "second" : "third");
        EXPECT_EQ(Set_SNMP_Config(&wanted), 0);
        EXPECT_COMMANDS("/etc/init.d/snmp restart");
        EXPECT_HAS(rig::content(snmpd_conf), std::string{"rocommunity6 "} + wanted.community);
    }
}

TEST(Snmp, TextsThatWouldChangeTheAgentsFilesAreRefused) {
    rig::stand_in(init_script);
    // Each case spoils one field of a fresh, valid configuration, so a refusal can come only from
    // that field. The lambdas capture nothing, which lets them pass as plain function pointers.
    const auto refused = [](void (*spoil)(SNMP_CONFIG &)) {
        SNMP_CONFIG wanted = config(3, 2);
        spoil(wanted);
        return Set_SNMP_Config(&wanted) == -1;
    };
    EXPECT_TRUE(refused([](SNMP_CONFIG &c) { std::strcpy(c.community, "pub lic"); }));
    EXPECT_TRUE(refused([](SNMP_CONFIG &c) { std::strcpy(c.user, "mon itor"); }));
    EXPECT_TRUE(refused([](SNMP_CONFIG &c) { std::strcpy(c.user, "mon\"itor"); }));
    // Keys stand in quotes in the createUser line, so a space is fine there, but a quote or
    // backslash would end or alter the quoted text. The user name and community are refused with a
    // space as well.
    EXPECT_TRUE(refused([](SNMP_CONFIG &c) { std::strcpy(c.auth_key, "a\"b"); }));
    EXPECT_TRUE(refused([](SNMP_CONFIG &c) { std::strcpy(c.priv_key, "a\\b"); }));
    EXPECT_TRUE(refused([](SNMP_CONFIG &c) { std::strcpy(c.traps[0].host, "h\nx"); }));
    // Fills the whole array and leaves no NUL, so the length has to be checked within the field's
    // size.
    EXPECT_TRUE(refused([](SNMP_CONFIG &c) { std::memset(c.user, 'u', sizeof c.user); }));
    EXPECT_TRUE(refused([](SNMP_CONFIG &c) { c.auth_protocol = 7; }));
    EXPECT_EQ(Set_SNMP_Config(nullptr), -1);
    // A refusal must come before the first write: no agent file, no setting and no command may
    // remain from the calls above.
    EXPECT_FALSE(rig::present(snmpd_conf));
    EXPECT_EQ(rig::content(rig::main_config), "");
    EXPECT_COMMANDS();

    SNMP_CONFIG wanted = config(3, 2);
    // A valid configuration that cannot be stored gives -EIO, which tells it apart from the -1 for
    // a refused one.
    const rig::ReadOnly settings;
    EXPECT_EQ(Set_SNMP_Config(&wanted), -EIO);
}

TEST(Snmp, EngineIdAndMibFile) {
    char id[64];
    // No state file and a file without a usmUser line have different codes.
    EXPECT_EQ(Get_SNMP_Engine_ID(id, sizeof id), -EL3RST);
    rig::put(agent_state, "oldEngineID 0x1\n");
    EXPECT_EQ(Get_SNMP_Engine_ID(id, sizeof id), -6);
    // Tabs and repeated spaces separate the fields as well. With a size of 6 the id is cut to five
    // characters and a NUL, giving "0x800", and the call still returns 0.
    rig::put(agent_state, "usmUser 1\t3  0x80001f8804 monitor\n");
    EXPECT_EQ(Get_SNMP_Engine_ID(id, 6), 0);
    EXPECT_STREQ(id, "0x800");

    char path[64];
    EXPECT_EQ(Get_ZAVO_MIB_Filename(path, sizeof path), 0);
    EXPECT_STREQ(path, "/cgi-bin/download/mib/NAS.mib");
    // The file is written only after the first call and yet shows under the web path, so that path
    // leads to it and holds no copy. The second call must cope with finding it in place.
    rig::put("/usr/local/etc/snmp/mib/NAS.mib", "MIB");
    EXPECT_EQ(rig::content("/home/httpd/cgi-bin/download/mib/NAS.mib"), "MIB");
    EXPECT_EQ(Get_ZAVO_MIB_Filename(path, sizeof path), 0);
    EXPECT_EQ(Get_ZAVO_MIB_Filename(nullptr, 8), -1);
}

TEST(Snmp, TrapsGoToTheHostsOfTheirLevel) {
    rig::stand_ins({init_script, snmptrap});
    SNMP_CONFIG wanted = config(2);
    // This host takes every level but begins with a dash, which snmptrap would read as an option;
    // the commands below must not name it.
    std::strcpy(wanted.traps[2].host, "-oops");
    wanted.traps[2].event_mask = 7;
    EXPECT_EQ(SNMPTrap_Send_Alert("off", 2), 0);
    EXPECT_EQ(Set_SNMP_Config(&wanted), 0);
    rig::commands();
    // The lone bar arrives as the last argument of snmptrap, so no shell has taken it for a pipe.
    EXPECT_EQ(SNMPTrap_Send_Alert("|", 0), 0);
    EXPECT_EQ(SNMPTrap_Send_Alert("Disk full", 1), 0);
    EXPECT_EQ(SNMPTrap_Send_Alert("x", 3), -EINVAL);
    // Version 2 also sends traps in the version 1 form. In "6 2" the 6 marks an
    // enterprise-specific trap and the 2 is the level plus one: level 1 gives 2 and
    // eventWarningMsg.
    EXPECT_COMMANDS(
        "/usr/local/bin/snmptrap -v 1 -c public -M /usr/local/etc/snmp/mib 10.0.0.8 HVX-MIB::systemTraps "
        "'' 6 1 '' HVX-MIB::eventInformMsg.0 s |",
        "/usr/local/bin/snmptrap -v 1 -c public -M /usr/local/etc/snmp/mib 10.0.0.9 HVX-MIB::systemTraps "
        "'' 6 2 '' HVX-MIB::eventWarningMsg.0 s 'Disk full'");

    // The model picks the MIB: DLX24R gives DLX24-MIB, without the final R, where the commands
    // above had HVX-MIB.
    rig::set("System", "Model", "DLX24R", "/etc/default_config/Ostra.conf");
    wanted = config(3, 2);
    wanted.notify_type = 1;
    EXPECT_EQ(Set_SNMP_Config(&wanted), 0);
    rig::set("SNMP", "Notify Type", "1");
    rig::commands();
    // A version 3 trap needs the agent's engine id, and no state file exists yet, so the call
    // fails until one is written.
    EXPECT_EQ(SNMPTrap_Send_Alert("Disk failed", 2), -EIDRM);
    rig::put(agent_state, "usmUser 1 3 0x80001f88 monitor\n");
    EXPECT_EQ(SNMPTrap_Send_Alert("Disk failed", 2), 0);
    EXPECT_COMMANDS(
        "/usr/local/bin/snmptrap -v 3 -M /usr/local/etc/snmp/mib -e 0x80001f88 -u monitor -a SHA -A "
        "'auth pass' -x DES -X 'priv pass' -l authPriv 10.0.0.9 '' DLX24-MIB::systemTraps "
        "DLX24-MIB::eventErrorMsg.0 s 'Disk failed'");

    // Type 0 sends an inform, marked by -Ci, and names no engine id. Auth type 0 leaves out both
    // keys and sets the level to noAuthNoPriv.
    rig::set("SNMP", "Notify Type", "0");
    rig::set("SNMP", "Auth Type", "0");
    EXPECT_EQ(SNMPTrap_Send_Alert("Hello", 0), 0);
    // The command is waited for, since the call may return before it has been recorded.
    EXPECT_EQ(
        rig::await_commands(1),
        (rig::Lines{"/usr/local/bin/snmptrap -v 3 -M /usr/local/etc/snmp/mib -Ci -u monitor -l noAuthNoPriv "
                    "10.0.0.8 '' DLX24-MIB::systemTraps DLX24-MIB::eventInformMsg.0 s Hello"}));
    rig::set("SNMP", "Version", "4");
    EXPECT_EQ(SNMPTrap_Send_Alert("Hello", 0), -1);
    EXPECT_COMMANDS();
}

TEST(Snmp, VersionOneTrapsNameTheAgentOnTheHostsNetwork) {
    ASSERT_EQ(
        rig::shell("ip link add v0 type veth peer name v1 && ip addr add 10.0.0.1/24 dev v0 && "
                   "ip link add v2 type veth peer name v3 && ip addr add 192.168.5.2/24 dev v2 && "
                   "ip link set v0 up && ip link set v1 up && ip link set v2 up && ip link set v3 up && "
                   "ip route add default via 192.168.5.1 dev v2")
            .status,
        0);
    rig::stand_ins({init_script, snmptrap});
    SNMP_CONFIG wanted = config(1);
    wanted.traps[1] = {SNMP_EVENT_WARNING, "172.16.0.9"};
    wanted.traps[2] = {SNMP_EVENT_WARNING, "traps.example"};
    EXPECT_EQ(Set_SNMP_Config(&wanted), 0);
    rig::commands();
    EXPECT_EQ(SNMPTrap_Send_Alert("Fan stopped", 1), 0);
    const std::string before = "/usr/local/bin/snmptrap -v 1 -c public -M /usr/local/etc/snmp/mib ";
    const std::string after = " 6 2 '' HVX-MIB::eventWarningMsg.0 s 'Fan stopped'";
    EXPECT_COMMANDS(before + "10.0.0.9 HVX-MIB::systemTraps 10.0.0.1" + after,
                    before + "172.16.0.9 HVX-MIB::systemTraps 192.168.5.2" + after,
                    before + "traps.example HVX-MIB::systemTraps 192.168.5.2" + after);
}
