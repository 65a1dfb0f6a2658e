#include <ostra/system.h>

#include "system/render_ups.h"
#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char upsmon[] = "/etc/config/ups/upsmon.conf";
constexpr char upsd[] = "/etc/config/ups/upsd.conf";
// The library also keeps a copy of this file at /etc/config/apcupsd.conf, and the tests below
// expect both to match after a change.
constexpr char apcupsd[] = "/etc/apcupsd/apcupsd.conf";

void nut_says(const std::string &output) { rig::stand_in("/usr/bin/upsc", {.output = output}); }
void apcupsd_says(const std::string &output) { rig::stand_in("/sbin/apcaccess", {.output = output}); }

// Slot numbers count from 1. The address must fit the field with its null byte, as strcpy does not
// check; the tests for overlong fields fill them with memset instead.
UPS_CLIENT_SLOT slot(int number, const char *ip) {
    UPS_CLIENT_SLOT client{.number = number};
    std::strcpy(client.ip, ip);
    return client;
}

} // namespace

// The MONITOR line is rewritten as a whole, its neighbours stay, and the file keeps its mode 0600.
// Without the flag file the unit is a slave of the stored server address; with it, the unit is the
// master on localhost.
TEST(Ups, PointsTheMonitorAtTheServer) {
    rig::put(upsmon, "# monitor\nMONITOR zavoups@old 1 admin x slave\nPOWERDOWNFLAG /etc/killpower\n", 0600);
    rig::stand_in("/sbin/upsc", {.status = 1});
    rig::set("UPS", "UPS IP", "10.0.0.2");
    EXPECT_EQ(Enable_UPSMON(1), 0);
    EXPECT_EQ(rig::content(upsmon),
              "# monitor\nMONITOR zavoups@10.0.0.2 1 admin 804719 slave\nPOWERDOWNFLAG /etc/killpower\n");
    EXPECT_EQ(rig::mode_of(upsmon) & 0777, 0600);
    EXPECT_EQ(rig::setting("UPS", "Server Mode"), "FALSE");

    // The flag that the unit drives the UPS counts only as a file that root left in /tmp.
    rig::put("/tmp/kept", "precious");
    rig::put_link("/tmp/ups_temp", "/tmp/kept");
    EXPECT_EQ(Is_UPS_Server_Mode(), 0);
    rig::erase("/tmp/ups_temp");
    // Giving a file to another user needs a second user id, which not every environment has; there
    // this part is left out.
    if (rig::has_many_ids()) {
        rig::put("/tmp/ups_temp", "");
        ASSERT_EQ(chown("/tmp/ups_temp", 1000, 100), 0);
        EXPECT_EQ(Is_UPS_Server_Mode(), 0);
        rig::erase("/tmp/ups_temp");
    }
    EXPECT_EQ(rig::setting("UPS", "Server Mode"), "FALSE");

    // The same empty file as above, but not handed to another user, so now it counts.
    rig::put("/tmp/ups_temp", "");
    EXPECT_EQ(Enable_UPSMON(1), 0);
    EXPECT_HAS(rig::content(upsmon), "MONITOR zavoups@localhost 1 admin 804719 master\n");
    EXPECT_EQ(rig::setting("UPS", "Server Mode"), "TRUE");

    // The unit that drives the UPS names no server, so a stored server address of any form is no hindrance.
    rig::set("UPS", "UPS IP", "10.0.0.2 1 admin x master #");
    EXPECT_EQ(Enable_UPSMON(1), 0);
    EXPECT_HAS(rig::content(upsmon), "MONITOR zavoups@localhost 1 admin 804719 master\n");
    rig::erase("/tmp/ups_temp");
    // With the flag gone the stored address is needed again. Its spaces would add words to the
    // MONITOR line, so it is refused, and the file still holds the master line.
    EXPECT_EQ(Enable_UPSMON(1), -1);
    EXPECT_HAS(rig::content(upsmon), "master\n");
    rig::erase(upsmon);
    rig::set("UPS", "UPS IP", "10.0.0.2");
    // The address is good this time; the call fails because there is no file to change.
    EXPECT_EQ(Enable_UPSMON(1), -1);

    rig::put("/etc/default_config/ups/upsd.conf", "LISTEN 127.0.0.1\n");
    // Switching the monitor off puts the default upsd.conf in place.
    EXPECT_EQ(Enable_UPSMON(0), 0);
    EXPECT_EQ(rig::content(upsd), "LISTEN 127.0.0.1\n");
}

// The client lines of an earlier call (client_7) are replaced by those of the slots given, each
// right after the matching localhost line. Slot 2 is empty and gets no line. As the file had no
// LISTEN line, one is added at the end.
TEST(Ups, AllowsItsNetworkClients) {
    rig::put(upsd, "ACL all 0.0.0.0/0\nACL localhost 127.0.0.1/32\nACL client_7 10.9.9.9/32\n"
                   "ACCEPT localhost\nACCEPT client_7\nREJECT all\n");
    const UPS_CLIENT_SLOT clients[] = {slot(1, "10.0.0.2"), slot(2, "")};
    EXPECT_EQ(Set_UPS_Client_IP(clients, 2), 0);
    EXPECT_EQ(rig::content(upsd), "ACL all 0.0.0.0/0\nACL localhost 127.0.0.1/32\nACL client_1 10.0.0.2/32\n"
                                  "ACCEPT localhost\nACCEPT client_1\nREJECT all\nLISTEN 0.0.0.0\n");
    UPS_CLIENT_SLOT stored[UPS_CLIENT_COUNT];
    // Slot 2 now holds an address, which the empty slot in the next call must clear. Both clients
    // are stored in one replacement of the settings.
    rig::set("UPS", "Client2_IP", "10.0.0.3");
    {
        const rig::Replacements counted{rig::main_config};
        EXPECT_EQ(Set_UPS_Client_IP(clients, 2), 0);
        EXPECT_EQ(counted.count(), 1);
    }
    EXPECT_EQ(Get_UPS_CLient_IP(stored), 0);
    EXPECT_STREQ(stored[0].ip, "10.0.0.2");
    // A slot that was emptied on purpose reads as empty text, while one never stored reads as
    // 0.0.0.0. Index 19 holds slot number 20.
    EXPECT_STREQ(stored[1].ip, "");
    EXPECT_STREQ(stored[19].ip, "0.0.0.0");
    EXPECT_EQ(stored[19].number, 20);

    // A mask of its own, a further word and a line feed would each change the meaning of the
    // access list if they were copied into it.
    for (const char *forged : {"10.0.0.4/0", "10.0.0.4 all", "10.0.0.4\nACCEPT all"}) {
        const UPS_CLIENT_SLOT bad[] = {slot(3, forged)};
        EXPECT_EQ(Set_UPS_Client_IP(bad, 1), -1);
    }
    EXPECT_EQ(Set_UPS_Client_IP(nullptr, 1), -1);
    EXPECT_LACKS(rig::content(upsd), "10.0.0.4");
    // An address that fills its field has no known end.
    UPS_CLIENT_SLOT unended = slot(3, "");
    std::memset(unended.ip, '4', sizeof unended.ip);
    // The field has no null byte, so reading it as text would run past its end. It must be refused
    // before the file or the setting is touched.
    EXPECT_EQ(Set_UPS_Client_IP(&unended, 1), -1);
    EXPECT_LACKS(rig::content(upsd), "client_3");
    EXPECT_EQ(rig::setting("UPS", "Client3_IP"), rig::missing);
    rig::erase(upsd);
    EXPECT_EQ(Set_UPS_Client_IP(clients, 2), -1);
}

TEST(Ups, ChangesOnlyTheKeyOfTheApcDaemonsFile) {
    rig::put(apcupsd,
             "## apcupsd\nUPSCABLE usb\nUPSTYPE usb\nDEVICE\nEVENTSFILE /var/log/apcupsd.events\n"
             "EVENTSFILEMAX 10\n",
             0600);
    char value[1024] = "untouched";
    // The last argument 0 reads. The key matches in lower case and must not be taken for
    // EVENTSFILEMAX, the value keeps its line feed, and reading makes no copy in /etc/config.
    EXPECT_EQ(rw_apcupsd_conf("eventsfile", value, 0), 0);
    EXPECT_STREQ(value, "/var/log/apcupsd.events\n");
    EXPECT_FALSE(rig::present("/etc/config/apcupsd.conf"));

    UPS_INFO info{};
    // The line feed would start a second UPSTYPE line. The refusal must come before the first
    // write, so neither the cable type nor the daemon type has changed.
    std::strcpy(info.ups_ip, "10.0.0.9\nUPSTYPE x");
    EXPECT_EQ(Set_APC_Snmp_Conf(UPS_DAEMON_SNMP, &info), -1);
    EXPECT_HAS(rig::content(apcupsd), "UPSCABLE usb\n");
    EXPECT_EQ(rig::setting("UPS", "Daemon Type"), rig::missing);
    std::memset(info.ups_ip, '1', sizeof info.ups_ip);
    EXPECT_EQ(Set_APC_Snmp_Conf(UPS_DAEMON_SNMP, &info), -1);
    EXPECT_EQ(rig::setting("UPS", "Daemon Type"), rig::missing);
    std::strcpy(info.ups_ip, "10.0.0.9");
    {
        // Cable, type and device change in one replacement, so the daemon cannot find a file with
        // only some of them set.
        const rig::Replacements counted{"/etc/config/apcupsd.conf"};
        EXPECT_EQ(Set_APC_Snmp_Conf(UPS_DAEMON_SNMP, &info), 0);
        EXPECT_EQ(counted.count(), 1);
    }
    // DEVICE takes the form host:port:vendor:community, so the bare address is completed with the
    // other three parts.
    const std::string expected = "## apcupsd\nUPSCABLE ether\nUPSTYPE snmp\nDEVICE 10.0.0.9:161:APC:kestuvo\n"
                                 "EVENTSFILE /var/log/apcupsd.events\nEVENTSFILEMAX 10\n";
    EXPECT_EQ(rig::content(apcupsd), expected);
    EXPECT_EQ(rig::content("/etc/config/apcupsd.conf"), expected);
    EXPECT_EQ(rig::mode_of("/etc/config/apcupsd.conf") & 0777, 0600);
    EXPECT_EQ(rig::mode_of(apcupsd) & 0777, 0600);
    EXPECT_EQ(rig::setting("UPS", "Daemon Type"), "2");

    // A colon in the address would shift the parts that follow it in DEVICE.
    std::strcpy(info.ups_ip, "10.0.0.9:1:x");
    EXPECT_EQ(Set_APC_Snmp_Conf(UPS_DAEMON_SNMP, &info), -1);
    std::strcpy(value, "a\nUPSTYPE b");
    EXPECT_EQ(rw_apcupsd_conf("DEVICE", value, 1), -1);
    EXPECT_EQ(rw_apcupsd_conf("DEVICE", value, 2), -1);
    EXPECT_EQ(rig::content(apcupsd), expected);
}

// "Apcupsd" and "Use Apcupsd" are two settings: the test sets the first, and the library sets the
// second once the daemon is chosen. Without the first, the call still returns 1 but leaves the
// daemon's file alone.
TEST(Ups, TheApcDaemonOverUsbIsSetInOneStep) {
    rig::put(apcupsd, "UPSCABLE smart\nUPSTYPE apcsmart\nDEVICE /dev/ttyS0\nPOLLTIME 60\n", 0600);
    EXPECT_EQ(Set_Daemon_Type(UPS_DAEMON_APCUPSD), 1);
    EXPECT_HAS(rig::content(apcupsd), "/dev/ttyS0");
    rig::set("UPS", "Apcupsd", "True");
    {
        const rig::Replacements counted{"/etc/config/apcupsd.conf"};
        EXPECT_EQ(Set_Daemon_Type(UPS_DAEMON_APCUPSD), 1);
        EXPECT_EQ(counted.count(), 1);
    }
    EXPECT_EQ(rig::content(apcupsd),
              "UPSCABLE usb\nUPSTYPE usb\nDEVICE /dev/usb/hid/hiddev[0-15]\nPOLLTIME 60\n");
    EXPECT_EQ(rig::setting("UPS", "Use Apcupsd"), "TRUE");
    EXPECT_EQ(rig::setting("UPS", "Daemon Type"), "3");
}

TEST(Ups, ReadsPowerAndBatteryFromTheDaemonInUse) {
    // With no daemon chosen, power counts as present, and the battery state comes from the stored
    // "Battery Power".
    EXPECT_EQ(Get_Power_Status(), 1);
    rig::set("UPS", "Battery Power", "LOW");
    EXPECT_EQ(Get_Battery_Status(), 0);

    rig::set("UPS", "Use Nut", "true");
    for (const auto &[status, power] : {std::pair{"OL", 1}, {"OL CHRG", 1}, {"OB DISCHRG", 0}, {"OB", 0}}) {
        // battery.charge.low stands first on purpose: a search for battery.charge that stopped at
        // the beginning of a name would return 10 and not 90.
        nut_says(std::string{"battery.charge.low: 10\nbattery.charge: 90\nups.status: "} + status + "\n");
        EXPECT_EQ(Get_Power_Status(), power) << status;
    }
    EXPECT_EQ(Get_Battery_Status(), 1);
    char value[256];
    EXPECT_EQ(get_nutaccess_status("battery.charge", value), 0);
    EXPECT_STREQ(value, "90\n");
    EXPECT_EQ(get_nutaccess_status("ups.load", value), -1);

    // "Use Nut" is still set, so this also shows that the APC daemon is asked first when both are
    // on.
    rig::set("UPS", "Use Apcupsd", "True");
    // 9 percent counts as low, and so does a charge that is not a number.
    for (const auto &[charge, battery] : {std::pair{"100.0 Percent", 1}, {"009.0 Percent", 0}, {"N/A", 0}}) {
        apcupsd_says(std::string{"STATUS   : ONBATT\nBCHARGE  : "} + charge + "\n");
        EXPECT_EQ(Get_Battery_Status(), battery) << charge;
    }
    EXPECT_EQ(Get_Power_Status(), 0);
    // This line comes from the first of the three rounds, so later entries are added to the trace
    // and do not replace it.
    EXPECT_HAS(rig::content("/tmp/apc.log"), "apcaccess_status=100.0 Percent\n");
    // Anyone may put a link of that name into /tmp: the trace is not written through it.
    rig::erase("/tmp/apc.log");
    rig::put("/etc/config/crontab", "0 4 * * * /sbin/job\n");
    ASSERT_EQ(symlink("/etc/config/crontab", "/tmp/apc.log"), 0);
    // The charge is still "N/A" from the last round, so 0 is the normal answer: a trace that
    // cannot be written does not change the result.
    EXPECT_EQ(Get_Battery_Status(), 0);
    EXPECT_EQ(rig::content("/etc/config/crontab"), "0 4 * * * /sbin/job\n");
    rig::erase("/sbin/apcaccess");
    EXPECT_EQ(Get_Power_Status(), -1);
}

TEST(Ups, SwitchesItsDaemons) {
    rig::stand_ins({"/bin/kill", "/etc/init.d/snmp_ups.sh"});
    // The two pidof tools give different numbers, so the recorded kill shows which of them was
    // asked: 40 for the running helper, 50 for a pending shutdown.
    rig::stand_in("/sbin/pidof", {.status = 0, .output = "40\n"});
    rig::stand_in("/bin/pidof", {.status = 0, .output = "50\n"});
    rig::stand_in("/sbin/upsc", {.status = 1});
    rig::put(upsmon, "MONITOR zavoups@x 1 admin x slave\n");
    rig::put("/etc/default_config/ups/upsd.conf", "LISTEN 0.0.0.0\n");
    rig::set("zavoups", "community", "old", "/etc/config/ups/ups.conf");
    EXPECT_EQ(Enable_UPS(1), 0);
    EXPECT_EQ(Enable_UPS(0), 0);
    // USR1 switches the helper on and USR2 switches it off. Switching off also ends a poweroff or
    // halt that is already under way.
    EXPECT_COMMANDS("/sbin/pidof upsutil", "/bin/kill -USR1 40", "/sbin/upsc zavoups@localhost",
                    "/sbin/upsc zavoups@localhost", "/sbin/pidof upsutil", "/bin/kill -USR2 40",
                    "/bin/pidof poweroff", "/bin/kill -9 50", "/bin/pidof halt", "/bin/kill -9 50");
    EXPECT_EQ(rig::setting("zavoups", "community", "/etc/config/ups/ups.conf"), rig::missing);
    EXPECT_EQ(rig::setting("UPS", "Enable"), "FALSE");

    rig::put_folder("/var/lock/subsys");
    // Type 2 is the SNMP daemon. It is driven by its own script, gets a community in ups.conf,
    // which the other type had removed, and has a lock file for as long as it is on. In standby
    // mode, switching off ends ups_stop_service and not poweroff and halt.
    rig::set("UPS", "Daemon Type", "2");
    rig::set("UPS", "Power Loss Mode", "Standby");
    EXPECT_EQ(Enable_UPS(1), 0);
    EXPECT_TRUE(rig::present("/var/lock/subsys/genpowerd"));
    EXPECT_EQ(rig::setting("zavoups", "community", "/etc/config/ups/ups.conf"), "mangro");
    EXPECT_EQ(Enable_UPS(0), 0);
    EXPECT_FALSE(rig::present("/var/lock/subsys/genpowerd"));
    EXPECT_COMMANDS("/etc/init.d/snmp_ups.sh start", "/etc/init.d/snmp_ups.sh stop",
                    "/bin/pidof ups_stop_service", "/bin/kill -9 50");
    // The standby's marker counts only as a file that root left in /tmp: a FIFO that another user put there
    // is not waited on, and the pending standby still ends.
    ASSERT_EQ(mkfifo("/tmp/ups_stop_service", 0666), 0);
    EXPECT_EQ(Enable_UPS(0), 0);
    EXPECT_COMMANDS("/etc/init.d/snmp_ups.sh stop", "/bin/pidof ups_stop_service", "/bin/kill -9 50");
    EXPECT_FALSE(rig::present("/tmp/ups_stop_service"));

    const rig::ReadOnly settings;
    // The setting has to be stored before anything is started: when that fails, no command may
    // have run.
    EXPECT_EQ(Enable_UPS(1), -EIO);
    EXPECT_EQ(Enable_SNMP_UPS(1), -EIO);
    EXPECT_EQ(Set_UPS_Server_IP("10.0.0.1"), -EIO);
    EXPECT_COMMANDS();
}

// ACL lines for clients follow the ACL of localhost, and ACCEPT lines follow its ACCEPT, so where
// one of these is absent the matching client lines are absent too. allows_local is true when both
// are there. A LISTEN line that exists is kept and not doubled.
TEST(Ups, TheServersFileAllowsTheClientsBesideLocalhost) {
    const UPS_CLIENT_SLOT clients[] = {slot(1, "10.0.0.2"), slot(2, ""), slot(4, "10.0.0.4")};
    struct Case {
        const char *text;
        const char *expected;
        bool allows_local;
    };
    // The type is spelled out because it cannot be deduced from braced entries alone.
    for (const Case &c : std::initializer_list<Case>{
             {"ACL localhost 127.0.0.1/32\nACCEPT localhost\nLISTEN 0.0.0.0 3493\n",
              "ACL localhost 127.0.0.1/32\nACL client_1 10.0.0.2/32\nACL client_4 10.0.0.4/32\n"
              "ACCEPT localhost\nACCEPT client_1\nACCEPT client_4\nLISTEN 0.0.0.0 3493\n",
              true},
             // Earlier clients go; the ACL of all stays; a file without LISTEN gets one.
             {"ACL all 0.0.0.0/0\nACL client_9 10.9.9.9/32\nACCEPT client_9\nREJECT all\n",
              "ACL all 0.0.0.0/0\nREJECT all\nLISTEN 0.0.0.0\n", false},
             // Accepting localhost without an ACL of it lets no client in.
             {"ACCEPT localhost\n", "ACCEPT localhost\nACCEPT client_1\nACCEPT client_4\nLISTEN 0.0.0.0\n",
              false},
         }) {
        const ostra::UpsdConf conf = ostra::render_upsd_conf(c.text, clients);
        EXPECT_EQ(conf.text, c.expected) << c.text;
        EXPECT_EQ(conf.allows_local, c.allows_local) << c.text;
    }
}

// Only the value is exchanged: the key keeps its spelling, and a tab or "=" after it stays. A bare
// key gets a space, and a last line without a line feed gets one. Keys that the text does not hold
// are not added, so empty text stays empty.
TEST(Ups, TheApcDaemonsFileTakesEachValueAfterItsKey) {
    const std::pair<std::string_view, std::string> changes[] = {{"UPSCABLE", "ether"},
                                                                {"DEVICE", "10.0.0.9"}};
    for (const auto &[text, expected] : std::initializer_list<std::pair<const char *, const char *>>{
             {"UPSCABLE usb\nUPSTYPE usb\nDEVICE\n", "UPSCABLE ether\nUPSTYPE usb\nDEVICE 10.0.0.9\n"},
             // In any case, and only where the key stands whole at the start of the line.
             {"upscable\tsmart\nUPSCABLES x\n#DEVICE y\nDEVICE=z",
              "upscable\tether\nUPSCABLES x\n#DEVICE y\nDEVICE=10.0.0.9\n"},
             {"", ""},
         })
        EXPECT_EQ(ostra::render_apcupsd_conf(text, changes), expected) << text;
    // The master watches localhost, so the empty address does not matter here.
    EXPECT_EQ(ostra::render_monitor_line(true, "", "pw"), "MONITOR zavoups@localhost 1 admin pw master");
    EXPECT_EQ(ostra::render_monitor_line(false, "10.0.0.1", "pw"),
              "MONITOR zavoups@10.0.0.1 1 admin pw slave");
}
