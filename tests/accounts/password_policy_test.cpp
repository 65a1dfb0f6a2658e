/*
 * Checks the password rules and the forced change of passwords, both kept in the "System" section,
 * by reading defaults, storing values and reading them back.
 */
#include <ostra/accounts.h>

#include "tests/rig/test.h"

TEST(PasswordPolicy, ReadsDefaultsAndStoresEachNumber) {
    EXPECT_EQ(Get_Password_Constraints(), 0);
    EXPECT_EQ(Get_Password_Constraint01_Opt(), 3);
    EXPECT_EQ(Get_Password_Constraint01_Letter(), 0);
    EXPECT_EQ(Get_Min_Password_Limit_Enable(), 1);
    EXPECT_EQ(Get_Min_Password_Limit(), 8);

    // These setters return nonzero on success, and Set_Min_Password_Limit gives 0 on failure,
    // while Set_Force_Change_PW returns 0 on success and -1 on failure.
    EXPECT_NE(Set_Password_Constraints(1), 0);
    EXPECT_NE(Set_Password_Constraint01_Opt(5), 0);
    EXPECT_NE(Set_Password_Constraint01_Letter(2), 0);
    EXPECT_NE(Set_Min_Password_Limit_Enable(0), 0);
    EXPECT_NE(Set_Min_Password_Limit(12), 0);
    EXPECT_EQ(rig::setting("System", "Password constraints"), "1");
    EXPECT_EQ(rig::setting("System", "Password constraint01 option"), "5");
    EXPECT_EQ(rig::setting("System", "Password constraint01 letter"), "2");
    EXPECT_EQ(rig::setting("System", "Password Min Limit Enable"), "0");
    EXPECT_EQ(rig::setting("System", "Password Min Limit"), "12");
    EXPECT_EQ(Get_Password_Constraint01_Opt(), 5);
    EXPECT_EQ(Get_Min_Password_Limit(), 12);
}

TEST(PasswordPolicy, ForcedChangeTellsWhetherItWasEverSet) {
    // The sevens show that a read fills all three fields, even with nothing stored.
    FORCE_CHANGE_PW_INFO info{7, 7, 7};
    ASSERT_EQ(Get_Force_Change_PW(&info), 0);
    EXPECT_EQ(info.Force_Change, 0);
    EXPECT_EQ(info.Max_Days, 90);
    EXPECT_EQ(info.Notify, 0);
    EXPECT_EQ(Is_First_Force_Change_PW(), 1);
    EXPECT_EQ(Get_Force_Change_PW(nullptr), -1);
    EXPECT_EQ(Set_Force_Change_PW(nullptr), -1);

    // A stored Force_Change of 0 still counts as set, so the first-time answer turns to 0 although
    // no change is forced.
    const FORCE_CHANGE_PW_INFO set{0, 30, 1};
    ASSERT_EQ(Set_Force_Change_PW(&set), 0);
    EXPECT_EQ(Is_First_Force_Change_PW(), 0);
    ASSERT_EQ(Get_Force_Change_PW(&info), 0);
    EXPECT_EQ(info.Max_Days, 30);
    EXPECT_EQ(info.Notify, 1);

    // A stored -1 counts as never set, just like a missing key.
    rig::set("System", "Force Change Password", "-1");
    EXPECT_EQ(Is_First_Force_Change_PW(), 1);
}

TEST(PasswordPolicy, ForcedChangeFailsWhenTheFileCannotBeWritten) {
    const rig::ReadOnly locked;
    const FORCE_CHANGE_PW_INFO set{1, 30, 1};
    EXPECT_EQ(Set_Force_Change_PW(&set), -1);
    EXPECT_EQ(Set_Min_Password_Limit(9), 0);
}
