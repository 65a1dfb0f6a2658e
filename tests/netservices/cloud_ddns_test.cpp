#include <ostra/netservices.h>
#include <ostra/platform/encoders.h>

#include "netservices/render_cloud_request.h"
#include "tests/rig/interpose.h"
#include "tests/rig/rig.h"
#include "tests/rig/test.h"

#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr char record_file[] = "/etc/config/zavoddns.conf";
constexpr char ram_file[] = "/var/zavoddns.conf";
constexpr char service[] = "ZAVO DDNS Service";
constexpr char curl[] = "/sbin/curl";
constexpr char crontab[] = "/etc/config/crontab";
constexpr time_t now = 1'767'000'000;

/// A curl that keeps every posted file in /tmp/posted and answers with /tmp/answer.
void serve(const std::string &answer) {
    rig::put("/tmp/answer", answer);
    rig::stand_in(curl, {.script = "for a in \"$@\"; do case \"$a\" in @*) cat \"${a#@}\" >>/tmp/posted;"
                                   " echo -- >>/tmp/posted;; esac; done; cat /tmp/answer"});
}

void answer_code(int code) { serve("<html>\n  <returnCode>" + std::to_string(code) + "</returnCode>\n"); }

std::string posted() {
    std::string text = rig::content("/tmp/posted");
    rig::erase("/tmp/posted");
    return text;
}

/// The curl commands, with the request file's random name made plain.
rig::Lines requests() {
    rig::Lines ran = rig::commands();
    for (std::string &command : ran)
        if (const size_t at = command.find("@/tmp/temp."); at != std::string::npos)
            command.replace(at, std::strlen("@/tmp/temp.XXXXXX"), "@FILE");
    return ran;
}

/// The identity of a unit with a known serial number, MAC address and public address.
void known_unit() {
    rig::set("Hardware", "serial number", "SN#1", "/var/hw_serial_number");
    rig::set("MAC", "eth0", "00:11:32:AA:bb:0C", "/var/MacAddress");
    rig::set(service, "Wan IP", "203.0.113.7", ram_file);
    rig::set(service, "Server URL", "https://relay.test/cgi-bin/dnsRequest.cgi", record_file);
    rig::set(service, "Request Word", "w0rd", record_file);
}

std::string key_of(const std::string &text) {
    char digest[33] = "";
    EXPECT_EQ(NAS_Hash_Hex_Ex(text.c_str(), digest, sizeof digest, 100), 0);
    return digest;
}

std::string known_key() { return key_of("SN#1w0rd203.0.113.7001132AAbb0C"); }

} // namespace

TEST(CloudDdns, RequestsAreFormsWithEncodedValuesAndAnswersCarryACode) {
    EXPECT_EQ(
        ostra::render_cloud_request({{"subfunc", "check"}, {"sn", "a#b$c%d&e+f\ng\x7f\t~ "}, {"ver", "1.1"}}),
        "subfunc=check\n&sn=a%23b%24c%25d%26e%2Bf%0Ag%7F%09~ \n&ver=1.1\n");

    const struct {
        const char *answer;
        std::optional<int> code;
    } answers[] = {
        {"<returnCode>0</returnCode>", 0},
        {"x\n   <returnCode>-103</returnCode>\n<returnCode>5</returnCode>", -103},
        {"<returnCode> -106", -106},
        {"<returnCode></returnCode>", std::nullopt},
        {"<returnCode>ok</returnCode>", std::nullopt},
        {"<html>no code</html>\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[answer, code] : answers)
        EXPECT_EQ(ostra::cloud_return_code(answer), code) << answer;

    // The connection check takes only a closed code on a line within its width.
    constexpr ostra::CodeReading check{.closing_tag_required = true, .line_width = 255};
    const std::string far = std::string(250, ' ') + "x<returnCode>0</returnCode>";
    const struct {
        std::string answer;
        std::optional<int> code;
    } checks[] = {
        {"<xml><returnCode>0</returnCode></xml>", 0},
        {"<returnCode>1</returnCode>", 1},
        {"<returnCode>0", std::nullopt},
        {"<returnCode></returnCode>", std::nullopt},
        {far, std::nullopt},
        {far + "\n<returnCode>-2</returnCode>", -2},
    };
    for (const auto &[answer, code] : checks)
        EXPECT_EQ(ostra::cloud_return_code(answer, check), code) << answer;
    EXPECT_EQ(ostra::cloud_return_code(far), 0);
}

TEST(CloudDdns, NamesFollowTheRuleAndReservedOnesAreRefused) {
    const struct {
        const char *name;
        int verdict;
    } names[] = {
        {nullptr, 1},
        {"ab", 1},
        {"abc", 0},
        {"my.nas01", 0},
        {"my_nas", 1},
        {"Shop", 2},
        {"READYNAS", 2},
        {"wd1", 0},
        {"nas-1", 1},
        {"abcdefghijabcdefghijabcdefghij", 0},
        {"abcdefghijabcdefghijabcdefghijk", 1},
    };
    for (const auto &[name, verdict] : names)
        EXPECT_EQ(Is_Valid_SkyRelay_Name(name), verdict) << (name ? name : "NULL");

    EXPECT_EQ(Check_SkyRelay_Name_Ex("Shop", "relay.example"), -201);
    EXPECT_EQ(Set_SkyRelay_DDNS("abcdefghijabcdefghijabcdefghijk", "relay.example"), -202);
    EXPECT_EQ(Check_SkyRelay_Name("ok.name", nullptr), -202);
    EXPECT_EQ(requests(), rig::Lines{});
}

TEST(CloudDdns, ACheckPostsTheNameAndRecordsNothing) {
    known_unit();
    answer_code(0);
    EXPECT_EQ(Check_SkyRelay_Name_Ex("my.nas01", "relay&example"), 0);
    EXPECT_EQ(requests(), rig::Lines{"/sbin/curl -4 --connect-timeout 30 --data @FILE --url "
                                     "https://relay.test/cgi-bin/dnsRequest.cgi"});
    EXPECT_EQ(posted(),
              "subfunc=check\n&sn=SN%231\n&mac=001132AAbb0C\n&dname=my.nas01\n&qname=relay%26example\n"
              "&key=" +
                  known_key() + "\n&ver=1.1\n--\n");
    EXPECT_EQ(rig::names_in("/tmp"), (rig::Lines{"answer"}));
    EXPECT_EQ(rig::setting(service, "Return Code", record_file), rig::missing);

    const struct {
        std::string answer;
        int result;
    } answers[] = {
        {"<returnCode>-103</returnCode>", -201}, {"<returnCode>-106</returnCode>", -205},
        {"<returnCode>-104</returnCode>", -203}, {"<returnCode></returnCode>", -203},
        {"Service Unavailable", -203},
    };
    for (const auto &[answer, result] : answers) {
        serve(answer);
        EXPECT_EQ(Check_SkyRelay_Name_Ex("my.nas01", "relay.example"), result) << answer;
    }
    rig::erase(curl);
    EXPECT_EQ(Check_SkyRelay_Name_Ex("my.nas01", "relay.example"), -203);
}

TEST(CloudDdns, ARefusedKeyIsAskedOnceMoreWithAFreshAddress) {
    known_unit();
    rig::fact("Network", "External IP", "198.51.100.4");
    answer_code(-106);
    EXPECT_EQ(Check_SkyRelay_Name("my.nas01", "relay.example"), -203);
    EXPECT_EQ(requests().size(), 2u);
    EXPECT_EQ(rig::setting(service, "Wan IP", ram_file), "198.51.100.4");
    EXPECT_NE(posted().find("&key=" + key_of("SN#1w0rd198.51.100.4001132AAbb0C")), std::string::npos);
}

TEST(CloudDdns, RegisteringRecordsTheMappedCodeAndATakenNameSwitchesTheServiceOff) {
    known_unit();
    rig::stop_clock(now);
    ASSERT_EQ(Enable_ZAVODDNS_Config(1), 1);
    EXPECT_EQ(rig::setting(service, "Enable", ram_file), "TRUE");
    const struct {
        int server;
        int local;
    } codes[] = {{0, 0}, {-101, -204}, {-199, -204}, {-106, -205}, {-100, -203}, {7, -203}, {-103, -201}};
    for (const auto &[server, local] : codes) {
        answer_code(server);
        rig::set(service, "Count", "12", ram_file);
        EXPECT_EQ(Set_SkyRelay_DDNS("my.nas01", "relay.example"), local) << server;
        for (const char *file : {record_file, ram_file}) {
            EXPECT_EQ(rig::setting(service, "Return Code", file), std::to_string(local));
            EXPECT_EQ(rig::setting(service, "Last Update Time", file), std::to_string(now));
        }
        EXPECT_EQ(rig::setting(service, "Count", ram_file), "0");
    }
    EXPECT_EQ(Is_ZAVODDNS_Enabled(), 0);
    EXPECT_EQ(rig::setting(service, "Enable", ram_file), "FALSE");
    EXPECT_EQ(posted().substr(0, 49), "subfunc=set\n&sn=SN%231\n&mac=001132AAbb0C\n&dname=m");

    answer_code(0);
    EXPECT_EQ(Disable_SkyRelay_DDNS(), 0);
    EXPECT_EQ(posted(),
              "subfunc=disable\n&sn=SN%231\n&mac=001132AAbb0C\n&key=" + known_key() + "\n&ver=1.1\n--\n");
}

TEST(CloudDdns, ThePeriodicRequestRegistersUntilTheNameIsCurrent) {
    known_unit();
    rig::set(service, "Host Name", "my.nas01", record_file);
    rig::set(service, "Domain Name Server", "relay.example", record_file);
    char path[64];
    ASSERT_EQ(Create_Update_PostFile(path, sizeof path, "192.0.2.9"), 0);
    EXPECT_EQ(rig::content(path), "subfunc=set\n&dname=my.nas01\n&qname=relay.example\n&sn=SN%231\n"
                                  "&mac=001132AAbb0C\n&key=" +
                                      known_key() + "\n&wanIP=192.0.2.9\n&ver=1.1\n");
    EXPECT_EQ(rig::setting(service, "Return Code", ram_file), "1");

    ASSERT_EQ(Enable_ZAVODDNS_Config(1), 1);
    answer_code(-103);
    EXPECT_EQ(Update_SkyRelay_DDNS(path), -201);
    EXPECT_EQ(rig::setting(service, "Return Code", record_file), "-201");
    EXPECT_EQ(Is_ZAVODDNS_Enabled(), 1);
    EXPECT_TRUE(rig::present(path));

    rig::set(service, "Return Code", "1", ram_file);
    rig::set(service, "Return Code", "0", record_file);
    ASSERT_EQ(Create_Update_PostFile(path, sizeof path, "192.0.2.9"), 0);
    EXPECT_EQ(rig::content(path).substr(0, 21), "subfunc=update\n&sn=SN");
    EXPECT_EQ(rig::setting(service, "Return Code", ram_file), "0");

    EXPECT_EQ(Update_SkyRelay_DDNS("/tmp/none"), -203);
    EXPECT_EQ(rig::setting(service, "Return Code", ram_file), "-203");
    char tiny[4];
    EXPECT_EQ(Create_Update_PostFile(tiny, sizeof tiny, "192.0.2.9"), -207);
    EXPECT_EQ(Create_Update_PostFile(path, sizeof path, nullptr), -207);
}

TEST(CloudDdns, UnknownSerialsAndMacsAreSentAsPlaceholders) {
    rig::set("MAC", "eth0", "00:11:32:AA:bb:0", "/var/MacAddress");
    rig::set("Hardware", "serial number", "null", "/var/hw_serial_number");
    rig::stand_in("/sbin/get_hwsn");
    char path[64];
    ASSERT_EQ(Create_Update_PostFile(path, sizeof path, "192.0.2.9"), 0);
    EXPECT_NE(rig::content(path).find("&sn=--\n&mac=000000000509\n"), std::string::npos);
    EXPECT_EQ(rig::commands(), rig::Lines{});

    // An empty serial number is made by the hardware tool first.
    rig::set("Hardware", "serial number", "", "/var/hw_serial_number");
    rig::stand_in("/sbin/get_hwsn",
                  {.script = "printf '[Hardware]\\nserial number = Q123\\n' >/var/hw_serial_number"});
    ASSERT_EQ(Create_Update_PostFile(path, sizeof path, "192.0.2.9"), 0);
    EXPECT_NE(rig::content(path).find("&sn=Q123\n"), std::string::npos);
    EXPECT_EQ(rig::commands(), rig::Lines{"/sbin/get_hwsn"});
    rig::stand_in("/sbin/get_hwsn", {.status = 1});
    rig::set("Hardware", "serial number", "", "/var/hw_serial_number");
    ASSERT_EQ(Create_Update_PostFile(path, sizeof path, "192.0.2.9"), 0);
    EXPECT_NE(rig::content(path).find("&sn=--\n"), std::string::npos);

    // Without a stored public address the platform's is used, and kept.
    rig::fact("Network", "External IP", "198.51.100.4");
    ASSERT_EQ(Create_Update_PostFile(path, sizeof path, "192.0.2.9"), 0);
    EXPECT_EQ(rig::setting(service, "Wan IP", ram_file), "198.51.100.4");
}

TEST(CloudDdns, TheServiceIsTriedWithABareRequest) {
    known_unit();
    answer_code(-101);
    EXPECT_EQ(Try_SkyRelay_Server(), 0);
    EXPECT_EQ(requests(), rig::Lines{"/sbin/curl -4 --connect-timeout 30 --data subfunc=try --url "
                                     "https://relay.test/cgi-bin/dnsRequest.cgi"});
    answer_code(0);
    EXPECT_EQ(Try_SkyRelay_Server(), -203);
}

TEST(CloudDdns, TheCheckIsScheduledByTheSwitchAndTheInterval) {
    rig::stop_clock(now);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string other = "0 3 * * * /sbin/other\n";
    rig::put(crontab, other + "*/5 * * * * /sbin/zddns_check 2>/dev/null\n");
    rig::stand_in("/usr/bin/crontab");
    ASSERT_EQ(Enable_ZAVODDNS_Config(1), 1);
    rig::set(service, "Check External IP", "0", record_file);

    EXPECT_EQ(Get_ZAVODDNS_Check_IP(), 60);
    EXPECT_EQ(rig::setting(service, "Check External IP", ram_file), "60");
    EXPECT_EQ(rig::setting(service, "Check External IP", record_file), "60");
    EXPECT_EQ(ZAVODDNS_Update_Crontab(), 0);
    EXPECT_EQ(rig::content(crontab),
              other + std::to_string(local.tm_min) + " * * * * /sbin/zddns_check 2>/dev/null\n");
    EXPECT_EQ(rig::commands(), rig::Lines{"/usr/bin/crontab /etc/config/crontab -c /tmp/cron/crontabs"});

    EXPECT_EQ(Set_ZAVODDNS_Check_IP(15), 1);
    EXPECT_EQ(rig::content(crontab), other + "*/15 * * * * /sbin/zddns_check 2>/dev/null\n");
    EXPECT_EQ(Set_ZAVODDNS_Check_IP(90), 1);
    EXPECT_EQ(rig::content(crontab), other);
    EXPECT_EQ(Set_ZAVODDNS_Check_IP(15), 1);
    ASSERT_EQ(Enable_ZAVODDNS_Config(0), 1);
    EXPECT_EQ(ZAVODDNS_Update_Crontab(), 0);
    EXPECT_EQ(rig::content(crontab), other);

    rig::erase(crontab);
    EXPECT_EQ(ZAVODDNS_Update_Crontab(), 1);
}

TEST(CloudDdns, RealCrondTakesTheCheckLine) {
    rig::stop_clock(now);
    std::tm local{};
    localtime_r(&now, &local);
    rig::put(crontab, "");
    rig::put("/usr/bin/crontab", "#!/bin/sh\nexec busybox crontab \"$@\"\n", 0755);
    rig::put_folder("/tmp/cron/crontabs");
    ASSERT_EQ(Enable_ZAVODDNS_Config(1), 1);
    // crond shows the minutes and hours that it parsed as rows of bits.
    const auto parsed_table = [] {
        rig::erase("/tmp/crond.log");
        rig::shell("timeout 1 busybox crond -f -l 0 -L /tmp/crond.log -c /tmp/cron/crontabs");
        std::string parsed = rig::content("/tmp/crond.log");
        EXPECT_LACKS(parsed, "parse error");
        return parsed;
    };

    ASSERT_EQ(Set_ZAVODDNS_Check_IP(15), 1);
    std::string quarters(60, '0');
    for (const int minute : {0, 15, 30, 45})
        quarters[static_cast<size_t>(minute)] = '1';
    EXPECT_HAS(parsed_table(), quarters + "\n" + std::string(24, '1') + "\n");

    ASSERT_EQ(Set_ZAVODDNS_Check_IP(60), 1);
    std::string hourly(60, '0');
    hourly[static_cast<size_t>(local.tm_min)] = '1';
    EXPECT_HAS(parsed_table(), hourly + "\n" + std::string(24, '1') + "\n");
}

TEST(CloudDdns, NameAndSwitchComeFromTheFileOfRecord) {
    char host[8], domain[64];
    EXPECT_EQ(Is_ZAVODDNS_Enabled(), 0);
    ASSERT_EQ(Get_ZAVODDNS_DNAME(host, sizeof host, domain, sizeof domain), 0);
    EXPECT_STREQ(host, "");
    EXPECT_STRNE(domain, "");

    rig::set(service, "Enable", "TRUE", record_file);
    rig::set(service, "Host Name", "garden-shed", record_file);
    rig::set(service, "Domain Name Server", "relay.example", record_file);
    rig::set(service, "Host Name", "other", ram_file);
    EXPECT_EQ(Is_ZAVODDNS_Enabled(), 1);
    ASSERT_EQ(Get_ZAVODDNS_DNAME(host, sizeof host, domain, sizeof domain), 0);
    EXPECT_STREQ(host, "garden-");
    EXPECT_STREQ(domain, "relay.example");

    EXPECT_EQ(Get_ZAVODDNS_DNAME(nullptr, 8, domain, sizeof domain), -1);
    EXPECT_EQ(Get_ZAVODDNS_DNAME(host, 0, domain, sizeof domain), -1);

    EXPECT_EQ(Set_ZAVODDNS_DNAME("box", nullptr), -1);
    EXPECT_EQ(Set_ZAVODDNS_DNAME("box\n[x]", "other.example"), 0);
    EXPECT_EQ(rig::setting(service, "Domain Name Server", record_file), "relay.example");
    ASSERT_EQ(Set_ZAVODDNS_DNAME("box", "relay2.example"), 1);
    EXPECT_EQ(rig::setting(service, "Host Name", record_file), "box");
    EXPECT_EQ(rig::setting(service, "Domain Name Server", record_file), "relay2.example");
    EXPECT_EQ(rig::content("/etc/config/zddns_users.conf"), "");
}

TEST(CloudDdns, TheAccessCodeIsCheckedAndKeptFromOthers) {
    char code[32];
    EXPECT_EQ(Set_ZAVODDNS_CloudKey("12345"), -1);
    EXPECT_EQ(Set_ZAVODDNS_CloudKey("123456789012345678901"), -1);
    EXPECT_EQ(Set_ZAVODDNS_CloudKey(nullptr), -1);
    EXPECT_FALSE(rig::present(record_file));

    ASSERT_NE(Set_ZAVODDNS_CloudKey("secret1"), 0);
    ASSERT_NE(Set_ZAVODDNS_CloudKey_To_Ram("secret2"), 0);
    EXPECT_GT(Get_ZAVODDNS_CloudKey(code, sizeof code), 0);
    EXPECT_STREQ(code, "secret1");
    EXPECT_GT(Get_ZAVODDNS_CloudKey_Form_Ram(code, sizeof code), 0);
    EXPECT_STREQ(code, "secret2");
    EXPECT_EQ(rig::mode_of(record_file), 0600u);
    EXPECT_EQ(rig::mode_of(ram_file), 0600u);
    ASSERT_EQ(Set_ZAVODDNS_DNAME("box", "relay.example"), 1);
    EXPECT_EQ(rig::mode_of(record_file), 0600u);
}

TEST(CloudDdns, ChecksAndAnswersAreCountedInTheWorkingCopy) {
    rig::stop_clock(now);
    ZAVODDNS_INFO info;
    std::memset(&info, 'x', sizeof info);
    EXPECT_EQ(Get_ZAVODDNS_Information(&info), 1);
    EXPECT_EQ(info.Enable, 0);
    EXPECT_EQ(info.Check_Interval, 60);
    EXPECT_EQ(info.Last_Check_Time, 0);
    EXPECT_EQ(info.Reserved2[0], 'x');
    EXPECT_EQ(Get_ZAVODDNS_Information(nullptr), -1);

    rig::set(service, "Check External IP", "15", ram_file);
    ASSERT_EQ(Set_ZAVODDNS_Check_Time(), 1);
    EXPECT_EQ(rig::setting(service, "Count", ram_file), "31");
    ASSERT_EQ(Set_ZAVODDNS_Check_Time(), 1);
    EXPECT_EQ(rig::setting(service, "Count", ram_file), "32");
    ASSERT_EQ(Set_ZAVODDNS_Return_And_Update_Time(0), 1);
    rig::set(service, "Wan IP", "203.0.113.7", ram_file);
    rig::set(service, "Enable", "TRUE", ram_file);
    EXPECT_EQ(Get_ZAVODDNS_Information(&info), 0);
    EXPECT_EQ(info.Enable, 1);
    EXPECT_EQ(info.Check_Interval, 15);
    EXPECT_STREQ(info.Wan_IP, "203.0.113.7");
    EXPECT_EQ(info.Last_Check_Time, now);
    EXPECT_EQ(info.Next_Check_Time, now + 15 * 60);
    EXPECT_EQ(info.Last_Update_Time, now);
    EXPECT_EQ(rig::setting(service, "Count", ram_file), "0");
}
