#include <ostra/notify.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

namespace {

constexpr char remote[] = "ZSYSLOGD";

} // namespace

TEST(ConnLog, SwitchesWriteTheirKeyAndSignalTheirDaemon) {
    rig::stand_in("/sbin/pidof", {.output = "41 42\n"});
    rig::stand_in("/bin/kill");
    EXPECT_EQ(IsConnLogEnabled(), 1);
    EXPECT_EQ(IsZSyslogdWriteEventEnabled(), 1);
    EXPECT_EQ(IsZSyslogdWriteConnEnabled(), 0);
    EXPECT_NE(DisableConnLog(), 0);
    EXPECT_NE(EnableZSyslogdWriteConn(), 0);
    EXPECT_NE(DisableZSyslogdWriteEvent(), 0);
    EXPECT_EQ(IsConnLogEnabled(), 0);
    EXPECT_EQ(IsZSyslogdWriteEventEnabled(), 0);
    EXPECT_EQ(IsZSyslogdWriteConnEnabled(), 1);
    EXPECT_COMMANDS("/sbin/pidof zLogEngined", "/bin/kill -HUP 41 42", "/sbin/pidof zsyslogd",
                    "/bin/kill -HUP 41 42", "/sbin/pidof zsyslogd", "/bin/kill -HUP 41 42");
    EXPECT_EQ(rig::setting("System", "Write Connection Log"), "0");

    rig::stand_in("/bin/kill", {.status = 1});
    EXPECT_EQ(RestartZSyslogd(), 1 << 8);
    rig::commands();
    const rig::ReadOnly settings;
    EXPECT_EQ(EnableConnLog(), 0);
    EXPECT_EQ(DisableZSyslogd(), 0);
    EXPECT_COMMANDS("/sbin/pidof zLogEngined", "/bin/kill -HUP 41 42", "/sbin/pidof zsyslogd",
                    "/bin/kill -HUP 41 42");
}

TEST(ConnLog, TheRemoteServerIsGivenByAddress) {
    rig::stand_ins({"/sbin/pidof", "/bin/kill"});
    rig::put("/etc/hosts", "127.0.0.1 localhost\n10.9.8.7 logs.example logs\n");
    char ip[64] = "unchanged";
    int port = 0;
    EXPECT_EQ(IsZSyslogdEnabled(ip, sizeof ip, &port), 0);
    EXPECT_STREQ(ip, "");
    EXPECT_EQ(port, 514);
    EXPECT_EQ(IsZSyslogdEnabled(nullptr, 8, &port), -1);
    EXPECT_EQ(IsZSyslogdEnabled(ip, sizeof ip, nullptr), -1);

    EXPECT_EQ(EnableZSyslogd(nullptr, 514), -1);
    EXPECT_EQ(EnableZSyslogd("10.0.0.1", -1), -1);
    EXPECT_EQ(EnableZSyslogd("10.0.0.1\n[x]", 514), -1);
    EXPECT_COMMANDS();
    EXPECT_EQ(rig::setting(remote, "Enabled"), rig::missing);

    {
        const rig::Replacements replaced{rig::main_config};
        EXPECT_NE(EnableZSyslogd("logs.example", 1514), 0);
        EXPECT_EQ(replaced.count(), 1);
    }
    EXPECT_COMMANDS("/sbin/pidof zsyslogd", "/bin/kill -HUP");
    EXPECT_EQ(IsZSyslogdEnabled(ip, sizeof ip, &port), 1);
    EXPECT_STREQ(ip, "10.9.8.7");
    EXPECT_EQ(port, 1514);
    EXPECT_NE(EnableZSyslogd("192.168.100.200", 514), 0);
    EXPECT_EQ(IsZSyslogdEnabled(ip, 8, &port), 1);
    EXPECT_STREQ(ip, "192.168");
    EXPECT_NE(EnableZSyslogd("nowhere.invalid", 514), 0);
    EXPECT_EQ(IsZSyslogdEnabled(ip, sizeof ip, &port), 1);
    EXPECT_STREQ(ip, "nowhere.invalid");

    const rig::ReadOnly settings;
    EXPECT_EQ(EnableZSyslogd("10.1.1.1", 514), 0);
}

TEST(ConnLog, Ipv4AddressesAreFourNumbersUpTo255) {
    for (const char *valid : {"192.168.1.1", "0.0.0.0", "255.255.255.255", "1.2.3.4"})
        EXPECT_EQ(validate_ipv4_address(valid), 0) << valid;
    for (const char *invalid :
         std::initializer_list<const char *>{"192.168.1.256", "1.2.3", "1.2.3.4x", "01234.1.1.1", "1.2.3.4.5",
                                             "a.b.c.d", "", "1111.1.1.1", nullptr})
        EXPECT_EQ(validate_ipv4_address(invalid), -1) << (invalid ? invalid : "NULL");
    char ip[16] = "";
    EXPECT_EQ(get_ip_from_fqdn(nullptr, ip, sizeof ip), -1);
    EXPECT_EQ(get_ip_from_fqdn("localhost", nullptr, 16), -1);
}
