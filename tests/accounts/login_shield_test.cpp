/*
 * Checks the ban settings kept per service in the "Ban Engine" section, in two parallel sets: one
 * plain and one for accounts. Single-service calls take a number from 1 to 10, while the array
 * calls cover 1 to 9 and leave out ICMP, number 10. Some getters also write to the settings, so
 * the order of calls in the master switch and notice tests matters.
 */
#include <ostra/accounts.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

namespace {

constexpr char ban[] = "Ban Engine";
constexpr unsigned same = SHIELD_UNCHANGED;

} // namespace

TEST(LoginShield, ReadsEachServicesDefaults) {
    SHIELD_SERV_SETTING array[10]{};
    Get_Serv_Setting(array);
    for (unsigned service = 1; service <= 9; ++service) {
        const bool on = service != 3 && service != 6 && service != 7;
        EXPECT_EQ(array[service].Index, service);
        EXPECT_EQ(array[service].Enabled, on ? 1u : 0u) << service;
        EXPECT_EQ(array[service].Interval, 1u);
        EXPECT_EQ(array[service].Max_Login_Times, 5u);
        EXPECT_EQ(array[service].Keep_Block_Interval, 5u);
    }
    Get_Account_Shield_Serv_Setting(array);
    for (unsigned service = 1; service <= 9; ++service) {
        EXPECT_EQ(array[service].Enabled, 0u);
        EXPECT_EQ(array[service].Interval, 5u);
        EXPECT_EQ(array[service].Max_Login_Times, 5u);
        EXPECT_EQ(array[service].Keep_Block_Interval, 0u);
    }
    SHIELD_SERV_SETTING one{};
    ASSERT_EQ(Get_One_Serv_Setting(10, &one), 0);
    EXPECT_EQ(one.Enabled, 0u) << "ICMP";
    for (const int index : {0, 11, -1}) {
        // Filled with nines so that the zeros below prove a refused read clears the entry; Index
        // still echoes the argument, with -1 turned into the largest unsigned value.
        one = {9, 9, 9, 9, 9};
        EXPECT_EQ(Get_One_Serv_Setting(index, &one), -1);
        EXPECT_EQ(one.Index, static_cast<unsigned>(index));
        EXPECT_EQ(one.Enabled + one.Interval + one.Max_Login_Times + one.Keep_Block_Interval, 0u);
    }
}

TEST(LoginShield, WritesOnlyTheGivenFieldsUnderTheServicesPrefix) {
    const SHIELD_SERV_SETTING nfs{3, 1, same, same, same};
    ASSERT_EQ(Set_One_Serv_Setting(&nfs), 0);
    // Service names are padded to six characters in front of the field name, hence the three
    // spaces after NFS and none after Telnet below. A different width would miss the stored keys.
    EXPECT_EQ(rig::content(rig::main_config), "[Ban Engine]\nNFS   Ban Enabled = 1\n");
    const SHIELD_SERV_SETTING telnet{2, 0, 3, 4, same};
    ASSERT_EQ(Set_Account_Shield_One_Serv_Setting(&telnet), 0);
    EXPECT_EQ(rig::setting(ban, "TelnetAccount Ban Enabled"), "0");
    EXPECT_EQ(rig::setting(ban, "TelnetAccount Interval"), "3");
    EXPECT_EQ(rig::setting(ban, "TelnetAccount Max Login Times"), "4");
    EXPECT_EQ(rig::setting(ban, "TelnetAccount Keep Block Interval"), rig::missing);
    SHIELD_SERV_SETTING stored{};
    ASSERT_EQ(Get_Account_Shield_One_Serv_Setting(2, &stored), 0);
    EXPECT_EQ(stored.Interval, 3u);
    EXPECT_EQ(stored.Keep_Block_Interval, 0u);

    const std::string before = rig::content(rig::main_config);
    // The last value is negative once taken as a signed int, so a check of the upper limit alone
    // would let it through.
    for (const unsigned index : {0u, 11u, 0x80000000u}) {
        const SHIELD_SERV_SETTING outside{index, 1, 1, 1, 1};
        EXPECT_EQ(Set_One_Serv_Setting(&outside), -1);
    }
    EXPECT_EQ(Set_One_Serv_Setting(nullptr), -1);
    EXPECT_EQ(rig::content(rig::main_config), before);
}

TEST(LoginShield, SetsAnArrayInOneReplacement) {
    SHIELD_SERV_SETTING array[10]{};
    Get_Serv_Setting(array);
    for (unsigned service = 1; service <= 9; ++service)
        array[service].Max_Login_Times = 10 + service;
    const rig::Replacements written{rig::main_config};
    Set_Serv_Setting(array);
    // Nine services are stored by one file replacement, not by one for each service or field.
    EXPECT_EQ(written.count(), 1);
    EXPECT_EQ(rig::setting(ban, "SSH   Max Login Times"), "11");
    EXPECT_EQ(rig::setting(ban, "Rsync Max Login Times"), "19");
    EXPECT_EQ(rig::setting(ban, "ICMP  Max Login Times"), rig::missing);
}

TEST(LoginShield, MasterSwitchesComeBackOnAndOffTurnsServicesOff) {
    // Asking has a side effect: the missing switch is stored as 1.
    EXPECT_EQ(Is_Shield_Enabled(), 1);
    EXPECT_EQ(rig::setting(ban, "Ban Enabled"), "1");
    {
        const rig::Replacements written{rig::main_config};
        EXPECT_NE(Enabled_Shield(0), 0);
        EXPECT_EQ(written.count(), 1);
    }
    EXPECT_EQ(rig::setting(ban, "Ban Enabled"), "0");
    EXPECT_EQ(rig::setting(ban, "SSH   Ban Enabled"), "0");
    EXPECT_EQ(rig::setting(ban, "Rsync Ban Enabled"), "0");
    EXPECT_EQ(rig::setting(ban, "SSH   Interval"), rig::missing);
    EXPECT_EQ(rig::setting(ban, "ICMP  Ban Enabled"), rig::missing);
    // Asking turns the stored 0 of the master switch back to 1, but the services stay off, so
    // their own switches carry the lasting state.
    EXPECT_EQ(Is_Shield_Enabled(), 1);
    EXPECT_EQ(rig::setting(ban, "Ban Enabled"), "1");
    EXPECT_EQ(rig::setting(ban, "SSH   Ban Enabled"), "0");

    EXPECT_EQ(Enabled_Account_Shield(0), 0);
    EXPECT_EQ(rig::setting(ban, "AFP   Account Ban Enabled"), "0");
    EXPECT_EQ(Is_Account_Shield_Enabled(), 1);
    EXPECT_EQ(rig::setting(ban, "Account Ban Enabled"), "1");

    EXPECT_EQ(Get_Account_Shield_Scope(), 0);
    EXPECT_EQ(Set_Account_Shield_Scope(2), 0);
    EXPECT_EQ(Get_Account_Shield_Scope(), 2);
    const rig::ReadOnly locked;
    // Here 0 is the failure, as Enabled_Shield returns nonzero on success; the two account calls
    // return 0 on success and -1 on failure.
    EXPECT_EQ(Enabled_Shield(0), 0);
    EXPECT_EQ(Enabled_Account_Shield(0), -1);
    EXPECT_EQ(Set_Account_Shield_Scope(3), -1);
}

TEST(LoginShield, TellsOfTheDefaultsOnlyAUnitThatHadBanSettings) {
    // The first call finds no ban settings, returns 0 and stores the notice, so asking again gives
    // 1.
    EXPECT_EQ(Is_Shield_Send_Default_Notication(), 0);
    EXPECT_EQ(rig::setting(ban, "Notice"), "1");
    EXPECT_EQ(Is_Shield_Send_Default_Notication(), 1);

    rig::set(ban, "Notice", "0");
    rig::set(ban, "SSH   Ban Enabled", "0");
    EXPECT_EQ(Is_Shield_Send_Default_Notication(), 1);
}
