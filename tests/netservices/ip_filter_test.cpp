/*
 * Drives the IP filter's rule lists through their text files, its stored mode, and the table
 * handed to the kernel. Rules go out as lines of type, two addresses, a value and a wide value,
 * and are read back or compared as text. The three lists share that format but live in separate
 * files, and ipsec_apply_rules picks one by the stored mode. Each journal check covers just the
 * kernel calls since the check before it, so the order of calls and checks matters.
 */
#include <ostra/netservices.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <arpa/inet.h>
#include <ostra/platform/kernel.h>

namespace {

constexpr char general[] = "/etc/config/ipsec.conf";
constexpr char deny[] = "/etc/config/ipsec_deny.conf";
constexpr char allow[] = "/etc/config/ipsec_allow.conf";

constexpr uint32_t address(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return a << 24 | b << 16 | c << 8 | d;
}

// The zero second address comes out as an empty field, hence the double colon in the expected
// lines.
IPSEC_RULE single(uint32_t first, int32_t value = 0, int64_t wide = 0) {
    return {IPSEC_SINGLE, first, 0, value, wide};
}

} // namespace

TEST(IpFilter, RulesAreWrittenOneALine) {
    const IPSEC_RULE rules[] = {
        single(address(10, 0, 0, 1), 5, -7),
        {IPSEC_NETMASK, address(192, 168, 1, 77), address(255, 255, 255, 0), 0, 0},
        {IPSEC_EMPTY, address(1, 2, 3, 4), 0, 0, 0},
        {IPSEC_RANGE, address(172, 16, 0, 1), address(172, 16, 0, 9), 1, 1LL << 40},
    };
    EXPECT_EQ(Add_All_IPSEC_Rules(rules, 4), 0);
    EXPECT_EQ(
        rig::content(general),
        "0:10.0.0.1::5:-7\n1:192.168.1.77:255.255.255.0:0:0\n2:172.16.0.1:172.16.0.9:1:1099511627776\n");

    IPSEC_RULE read[4]{};
    // The count works both ways: the room in the array going in, the number of rules found coming
    // out.
    int count = 4;
    EXPECT_EQ(Load_All_IPSEC_Rules(read, &count), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(read[0].first, address(10, 0, 0, 1));
    EXPECT_EQ(read[0].value, 5);
    EXPECT_EQ(read[0].wide, -7);
    EXPECT_EQ(read[1].second, address(255, 255, 255, 0));
    EXPECT_EQ(read[2].wide, 1LL << 40);

    // A null array with a count of zero is a valid way to write an empty list.
    EXPECT_EQ(Add_All_IPSEC_Deny_Rules(nullptr, 0), 0);
    EXPECT_EQ(rig::content(deny), "");
    EXPECT_EQ(Remove_All_IPSEC_Rules(), 0);
    EXPECT_EQ(rig::content(general), "");
    EXPECT_EQ(remove_all_rules(9), 0);
}

TEST(IpFilter, OnlyValidLinesAreStoredAndCounted) {
    // Lines one, four and seven count. Blanks around fields, missing trailing fields and a missing
    // last newline are accepted; a bad mask, type 5, the octet 300 and an empty line are not.
    rig::put(deny, " 0 :\t10.0.0.1::1:2\n"
                   "1:10.0.0.0:bad:0:0\n"
                   "5:10.0.0.9:10.0.0.10:0:0\n"
                   "2:10.0.1.1:10.0.1.9\n"
                   "0:300.0.0.1::0:0\n"
                   "\n"
                   "1:10.2.0.0:255.255.0.0:0:0");
    IPSEC_RULE read[2]{};
    int count = 2;
    // There is room for two rules but the count still reports three, so a caller can learn the
    // size it needs. The result is -ECHILD although rules were stored, and it stays so with no
    // array or no count.
    EXPECT_EQ(Load_All_IPSEC_Deny_Rules(read, &count), -ECHILD);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(read[0].first, address(10, 0, 0, 1));
    EXPECT_EQ(read[0].value, 1);
    EXPECT_EQ(read[1].type, static_cast<uint32_t>(IPSEC_RANGE));
    EXPECT_EQ(read[1].second, address(10, 0, 1, 9));

    count = 0;
    EXPECT_EQ(Load_All_IPSEC_Deny_Rules(nullptr, &count), -ECHILD);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Load_All_IPSEC_Deny_Rules(read, nullptr), -ECHILD);

    rig::put(allow, "\n");
    count = 5;
    EXPECT_EQ(Load_All_IPSEC_AllowSec_Rules(nullptr, &count), 0);
    EXPECT_EQ(count, 0);
    // No file was put for the general list, and that is an error, unlike the list above that
    // exists but holds no rule.
    EXPECT_LT(Load_All_IPSEC_Rules(read, &count), 0);
}

TEST(IpFilter, AddingAndRemovingKeepTheRest) {
    EXPECT_EQ(Add_IPSEC_AllowSec_Rule(nullptr), -1);
    const IPSEC_RULE lone = single(1);
    EXPECT_EQ(Add_IPSEC_Rule(&lone), -1) << "the list must exist";
    rig::put(allow, "\n");
    for (uint32_t last = 1; last <= 3; ++last) {
        const IPSEC_RULE rule = single(address(10, 0, 0, last));
        EXPECT_EQ(Add_IPSEC_AllowSec_Rule(&rule), 0);
    }
    EXPECT_EQ(rig::content(allow), "0:10.0.0.1::0:0\n0:10.0.0.2::0:0\n0:10.0.0.3::0:0\n");
    // The value 99 differs from the stored 0 and the rule is still found, so the value takes no
    // part in the match.
    const IPSEC_RULE first = single(address(10, 0, 0, 1), 99);
    EXPECT_EQ(Remove_IPSEC_AllowSec_Rules(&first), 0);
    // The last rule moves into the gap: removing .1 from .1, .2, .3 leaves .3, .2. The order of
    // the list is not kept.
    EXPECT_EQ(rig::content(allow), "0:10.0.0.3::0:0\n0:10.0.0.2::0:0\n");
    EXPECT_EQ(Remove_IPSEC_AllowSec_Rules(&first), -1);

    const IPSEC_RULE masked{IPSEC_NETMASK, address(10, 1, 0, 0), address(255, 255, 0, 0), 0, 0};
    EXPECT_EQ(Add_IPSEC_AllowSec_Rule(&masked), 0);
    // The second address does take part in the match, so the same network under another mask is a
    // different rule.
    IPSEC_RULE other_mask = masked;
    other_mask.second = address(255, 0, 0, 0);
    EXPECT_EQ(Remove_IPSEC_AllowSec_Rules(&other_mask), -1);
    EXPECT_EQ(Remove_IPSEC_AllowSec_Rules(&masked), 0);

    // A failed rewrite leaves the list as it was.
    const std::string before = rig::content(allow);
    {
        const rig::ReadOnly frozen;
        const IPSEC_RULE rule = single(address(10, 9, 9, 9));
        EXPECT_EQ(Add_IPSEC_AllowSec_Rule(&rule), -1);
        // This rule is in the list, so the -1 comes from the failed write and not from a failed
        // search.
        const IPSEC_RULE kept = single(address(10, 0, 0, 3));
        EXPECT_EQ(Remove_IPSEC_AllowSec_Rules(&kept), -1);
    }
    EXPECT_EQ(rig::content(allow), before);
}

TEST(IpFilter, TheModeReadsAsStored) {
    const struct {
        const char *stored;
        int mode;
    } cases[] = {{"TRUE", 1}, {"true", 1}, {"1", 1}, {"2", 2}, {"3", 3}, {"0", 0}, {"FALSE", 3}, {"", 3}};
    // With nothing stored the mode is 3, the same as for FALSE and for an empty value; just "0"
    // gives 0.
    EXPECT_EQ(Is_IPSEC_Enabled(), 3);
    for (const auto &c : cases) {
        rig::set("Network", "IP Security", c.stored);
        EXPECT_EQ(Is_IPSEC_Enabled(), c.mode) << c.stored;
    }
    // The call reports a failure here, yet the mode has been stored.
    EXPECT_NE(Enable_IPSEC(2), 0);
    EXPECT_EQ(rig::setting("Network", "IP Security"), "2");
}

TEST(IpFilter, TheKernelGetsTheListOfTheMode) {
    rig::put(allow, "1:192.168.1.77:255.255.255.0:0:0\n0:10.0.0.1::0:0\n2:10.0.0.5:10.0.0.9:0:0\n");
    rig::put(deny, "0:10.0.0.2::0:0\n");
    rig::put(general, "");
    EXPECT_EQ(ipsec_apply_rules(), 0);
    EXPECT_JOURNAL("Kernel_Set_Address_Filter 2 3 255.255.255.0/192.168.1.0/1 0.0.0.0/10.0.0.1/0 "
                   "10.0.0.9/10.0.0.5/2");

    rig::set("Network", "IP Security", "2");
    EXPECT_EQ(ipsec_apply_rules(), 0);
    EXPECT_JOURNAL("Kernel_Set_Address_Filter 2 1 0.0.0.0/10.0.0.2/0");
    EXPECT_EQ(ipsec_clean_rules(), 0);
    EXPECT_JOURNAL("Kernel_Set_Address_Filter 2 0");

    rig::set("Network", "IP Security", "TRUE");
    EXPECT_EQ(ipsec_apply_rules(), 0);
    EXPECT_JOURNAL("Kernel_Set_Address_Filter 1 0");
    rig::set("Network", "IP Security", "0");
    EXPECT_EQ(ipsec_apply_rules(), 0);
    EXPECT_JOURNAL("Kernel_Set_Address_Filter 0 0");

    // The firewall package takes the table over once it has been set up.
    rig::fact("Packages", "zufirewall", "TRUE");
    // The package alone changes nothing; the kernel is left alone once first_install_flag is 0 as
    // well.
    EXPECT_EQ(ipsec_apply_rules(), 0);
    EXPECT_JOURNAL("Kernel_Set_Address_Filter 0 0");
    rig::set("Global", "first_install_flag", "0", "/etc/config/ZuFirewall.conf");
    EXPECT_EQ(ipsec_apply_rules(), 0);
    EXPECT_JOURNAL();
}

TEST(IpFilter, TheTableReachesTheKernelInItsLayout) {
    // The kernel call itself: network order for the addresses, host order for the rest.
    const uint32_t table[] = {2, 1, htonl(address(255, 255, 255, 0)), htonl(address(192, 168, 1, 0)), 1};
    errno = 0;
    EXPECT_EQ(Kernel_Set_Address_Filter(table, sizeof table), -1);
    EXPECT_EQ(errno, ENOSYS);
    EXPECT_JOURNAL("Kernel_Set_Address_Filter 2 1 255.255.255.0/192.168.1.0/1");
    // Twelve bytes hold the header and one word of the promised entry, so the call is refused
    // before it reaches the journal.
    EXPECT_EQ(Kernel_Set_Address_Filter(table, 12), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_JOURNAL();
}
