/*
 * Runs the stock SNMP daemons against the files and traps the library produces, to show that real
 * programs accept them. A test starts the trap receiver, stores a configuration with
 * Set_SNMP_Config, starts the agent on the files that call wrote where it needs one, then queries
 * it or sends an alert and looks for the text in the receiver's log. Ports, user and passphrases
 * are shared between config(), the command lines and the createUser lines, so they must change
 * together.
 */
#include <ostra/notify.h>

#include "tests/rig/test.h"

#include <cstring>

namespace {

// Lets the receiver print names instead of numbers: following the chain from iso, which is 1,
// eventWarningMsg is 1.3.6.1.4.1.32473.10.102. The names must match those the library passes to
// snmptrap.
constexpr char mib[] = R"(HVX-MIB DEFINITIONS ::= BEGIN

org            OBJECT IDENTIFIER ::= { iso 3 }
dod            OBJECT IDENTIFIER ::= { org 6 }
internet       OBJECT IDENTIFIER ::= { dod 1 }
private        OBJECT IDENTIFIER ::= { internet 4 }
enterprises    OBJECT IDENTIFIER ::= { private 1 }
unit           OBJECT IDENTIFIER ::= { enterprises 32473 }
systemTraps    OBJECT IDENTIFIER ::= { unit 10 }

eventInformMsg OBJECT-TYPE SYNTAX OCTET STRING ACCESS read-only STATUS mandatory ::= { systemTraps 101 }
eventWarningMsg OBJECT-TYPE SYNTAX OCTET STRING ACCESS read-only STATUS mandatory ::= { systemTraps 102 }
eventErrorMsg OBJECT-TYPE SYNTAX OCTET STRING ACCESS read-only STATUS mandatory ::= { systemTraps 103 }

END
)";
constexpr char traps_log[] = "/tmp/traps.log";

// The passphrase has ten characters because SNMPv3 tools refuse fewer than eight. The mask leaves
// errors out, so an alert of level 2 would reach no host.
SNMP_CONFIG config(unsigned version) {
    SNMP_CONFIG made{
        .service_enable = 1, .listen_port = 16161, .version = version, .auth_type = 1, .auth_protocol = 1};
    std::strcpy(made.community, "public");
    std::strcpy(made.user, "monitor");
    std::strcpy(made.auth_key, "authpass12");
    made.traps[0] = {SNMP_EVENT_INFORMATION | SNMP_EVENT_WARNING, "127.0.0.1:16162"};
    return made;
}

/// Starts the agent on the generated files, as the init script would.
void start_agent() {
    rig::shell("[ -f /tmp/snmpd.pid ] && kill $(cat /tmp/snmpd.pid); sleep 0.2; rm -rf /tmp/persist");
    ASSERT_EQ(
        rig::shell("SNMP_PERSISTENT_DIR=/tmp/persist /usr/sbin/snmpd -C -c "
                   "/etc/config/snmpd.conf,/etc/config/snmpd.var.conf -p /tmp/snmpd.pid -Lf /tmp/snmpd.log")
            .status,
        0);
}

// Repeats the query because the agent may not be listening yet, and returns the last run, so a
// lasting failure shows in its status.
rig::Ran get(const std::string &options) {
    rig::Ran ran;
    rig::eventually([&] {
        return (ran = rig::shell("snmpget -r 1 -t 1 " + options + " 127.0.0.1:16161 1.3.6.1.2.1.1.5.0"))
                   .status == 0;
    });
    return ran;
}

/// A unit whose snmptrap is the stock one, and a trap receiver that logs to traps_log and knows `users`.
bool start_receiver(const std::string &users) {
    rig::stand_in("/etc/init.d/snmp");
    rig::put("/usr/local/etc/snmp/mib/HVX-MIB.txt", mib);
    rig::put_link("/usr/local/bin/snmptrap", "/usr/bin/snmptrap");
    rig::put("/tmp/snmptrapd.conf", "disableAuthorization yes\n" + users);
    return rig::shell("SNMP_PERSISTENT_DIR=/tmp/trapd /usr/sbin/snmptrapd -C -c /tmp/snmptrapd.conf -M "
                      "/usr/local/etc/snmp/mib -m HVX-MIB -Lf /tmp/traps.log -p /tmp/snmptrapd.pid "
                      "udp:127.0.0.1:16162")
               .status == 0;
}

} // namespace

TEST(SnmpLive, TheAgentAnswersItsCommunityAndUserAndTrapsArrive) {
    ASSERT_TRUE(start_receiver("createUser monitor SHA \"authpass12\" DES \"privpass12\"\n"));

    SNMP_CONFIG wanted = config(2);
    ASSERT_EQ(Set_SNMP_Config(&wanted), 0);
    start_agent();
    EXPECT_EQ(get("-v2c -c public").status, 0);
    // The refusal is tried once, and after a query that worked, so a failure cannot mean that the
    // agent is still starting.
    EXPECT_NE(rig::shell("snmpget -r 0 -t 1 -v2c -c private 127.0.0.1:16161 1.3.6.1.2.1.1.5.0").status, 0);
    EXPECT_EQ(SNMPTrap_Send_Alert("Disk full", 1), 0);
    EXPECT_TRUE(rig::eventually(
        [] { return rig::content(traps_log).find("STRING: \"Disk full\"") != std::string::npos; }));
    EXPECT_HAS(rig::content(traps_log), "HVX-MIB::eventWarningMsg.0");

    wanted = config(3);
    wanted.auth_type = 2;
    std::strcpy(wanted.priv_key, "privpass12");
    ASSERT_EQ(Set_SNMP_Config(&wanted), 0);
    start_agent();
    EXPECT_EQ(get("-v3 -u monitor -l authPriv -a SHA -A authpass12 -x DES -X privpass12").status, 0);
    EXPECT_NE(rig::shell("snmpget -r 0 -t 1 -v2c -c public 127.0.0.1:16161 1.3.6.1.2.1.1.5.0").status, 0);
    EXPECT_EQ(SNMPTrap_Send_Alert("Volume ready", 0), 0);
    EXPECT_TRUE(rig::eventually(
        [] { return rig::content(traps_log).find("STRING: \"Volume ready\"") != std::string::npos; }));
    rig::shell("kill $(cat /tmp/snmpd.pid) $(cat /tmp/snmptrapd.pid)");
}

TEST(SnmpLive, Version3TrapsCarryTheAgentsEngineId) {
    // The receiver knows the user only under the agent's engine id.
    ASSERT_TRUE(start_receiver("createUser -e 0x80001f8804aabbcc monitor SHA \"authpass12\"\n"));
    const SNMP_CONFIG wanted = config(3);
    ASSERT_EQ(Set_SNMP_Config(&wanted), 0);
    // Type 1 sends traps that are not acknowledged; these are authenticated under the sender's
    // engine id, taken from the usmUser line below. It must equal the one after -e above.
    rig::set("SNMP", "Notify Type", "1");
    rig::put("/var/ucd-snmp/snmpd.conf", "usmUser 1 3 0x80001f8804aabbcc 0x6d6f6e69746f72 monitor\n");
    EXPECT_EQ(SNMPTrap_Send_Alert("Fan stopped", 1), 0);
    EXPECT_TRUE(rig::eventually(
        [] { return rig::content(traps_log).find("STRING: \"Fan stopped\"") != std::string::npos; }));
    rig::shell("kill $(cat /tmp/snmptrapd.pid)");
}
