#include <ostra/netservices.h>

#include "tests/rig/rig.h"
#include "tests/rig/test.h"

#include <string>

namespace {

constexpr char record_file[] = "/etc/config/zavoddns.conf";
constexpr char service[] = "ZAVO DDNS Service";

} // namespace

TEST(CloudDdns, NameAndSwitchComeFromTheFileOfRecord) {
    char host[8], domain[64];
    EXPECT_EQ(Is_ZAVODDNS_Enabled(), 0);
    ASSERT_EQ(Get_ZAVODDNS_DNAME(host, sizeof host, domain, sizeof domain), 0);
    EXPECT_STREQ(host, "");
    EXPECT_STRNE(domain, "");

    rig::set(service, "Enable", "1", record_file);
    rig::set(service, "Host Name", "garden-shed", record_file);
    rig::set(service, "Domain Name Server", "relay.example", record_file);
    rig::set(service, "Host Name", "other", "/var/zavoddns.conf");
    EXPECT_EQ(Is_ZAVODDNS_Enabled(), 1);
    ASSERT_EQ(Get_ZAVODDNS_DNAME(host, sizeof host, domain, sizeof domain), 0);
    EXPECT_STREQ(host, "garden-");
    EXPECT_STREQ(domain, "relay.example");

    EXPECT_EQ(Get_ZAVODDNS_DNAME(nullptr, 8, domain, sizeof domain), -1);
    EXPECT_EQ(Get_ZAVODDNS_DNAME(host, 0, domain, sizeof domain), -1);
}
