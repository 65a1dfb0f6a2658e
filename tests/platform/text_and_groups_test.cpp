#include <ostra/platform.h>

#include "tests/rig/test.h"

#include <cstdlib>
#include <cstring>
#include <memory>

TEST(Strstrip, SplitsAtTheFirstTwoDelimiters) {
    char text[] = "Dear $NAME$, see $LINK$ now";
    char *rest = nullptr;
    EXPECT_STREQ(strstrip(text, "$", &rest), "NAME");
    EXPECT_STREQ(text, "Dear ");
    EXPECT_STREQ(rest, ", see $LINK$ now");
    char *after = nullptr;
    EXPECT_STREQ(strstrip(rest, "$", &after), "LINK");
    EXPECT_STREQ(after, " now");

    // A text with one delimiter, or none, stays whole.
    for (const char *whole : {"costs 5$ only", "plain", ""}) {
        char copy[32];
        std::strcpy(copy, whole);
        rest = nullptr;
        EXPECT_EQ(strstrip(copy, "$", &rest), nullptr);
        EXPECT_STREQ(copy, whole);
        EXPECT_EQ(rest, nullptr);
    }
    char empty_token[] = "a$$b";
    EXPECT_STREQ(strstrip(empty_token, "$", &rest), "");
    EXPECT_STREQ(rest, "b");
    EXPECT_EQ(strstrip(nullptr, "$", &rest), nullptr);
    EXPECT_EQ(strstrip(empty_token, "$", nullptr), nullptr);
}

TEST(GroupMembers, ListsTheMembersAndThoseWhoseOwnGroupItIs) {
    rig::add_user("ann", 1000, 0);
    rig::add_user("bob", 1001, 100);
    rig::add_group("staff", 200, "bob,ann,bob");
    NAS_USER_NAME *list = nullptr;
    ASSERT_EQ(Get_NAS_User_List_Of_Group_Ex("administrators", &list), 2);
    const std::unique_ptr<NAS_USER_NAME, decltype(&std::free)> owner{list, std::free};
    EXPECT_STREQ(list[0].name, "admin");
    EXPECT_STREQ(list[1].name, "ann");

    NAS_USER_NAME *staff = nullptr;
    ASSERT_EQ(Get_NAS_User_List_Of_Group_Ex("staff", &staff), 2);
    EXPECT_STREQ(staff[0].name, "bob");
    EXPECT_STREQ(staff[1].name, "ann");
    std::free(staff);

    NAS_USER_NAME *none = reinterpret_cast<NAS_USER_NAME *>(1);
    EXPECT_EQ(Get_NAS_User_List_Of_Group_Ex("nobody", &none), -1);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(Get_NAS_User_List_Of_Group_Ex(nullptr, &none), -1);
    rig::add_group("empty", 300);
    EXPECT_EQ(Get_NAS_User_List_Of_Group_Ex("empty", &none), 0);
    EXPECT_EQ(none, nullptr);
}

TEST(PasswordKinds, DecodeOnlyWithTheirOwnKind) {
    for (const int kind : {4, 100, 7}) {
        char *encoded = Password_Encode("gate way!", 9, kind);
        ASSERT_NE(encoded, nullptr);
        char *clear = Password_Decode(encoded, static_cast<int>(std::strlen(encoded)), kind);
        EXPECT_STREQ(clear, "gate way!");
        EXPECT_EQ(Password_Decode(encoded, static_cast<int>(std::strlen(encoded)), kind + 1), nullptr);
        std::free(clear);
        std::free(encoded);
    }
    // What an older release stored in clear is no encoded text.
    for (const char *clear : {"secret", "$o1$", "$o1$c2VjcmV0", ""})
        EXPECT_EQ(Password_Decode(clear, static_cast<int>(std::strlen(clear)), 4), nullptr) << clear;
}
