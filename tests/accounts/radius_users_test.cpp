#include <ostra/accounts.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr char users[] = "/etc/config/radius_users";

} // namespace

TEST(RadiusUsers, ChecksTextsAsLettersAndDigits) {
    EXPECT_EQ(Is_Alphabets("abc123", 1, 32), 0);
    EXPECT_EQ(Is_Alphabets("", 0, 32), 0);
    EXPECT_EQ(Is_Alphabets("", 1, 32), -1);
    EXPECT_EQ(Is_Alphabets("a_b", 1, 32), -2);
    EXPECT_EQ(Is_Alphabets("abcdefg", 8, 32), -1);
    EXPECT_EQ(Is_Alphabets(nullptr, 0, 32), -1);
}

TEST(RadiusUsers, AddsListsAndRefusesInTheirOrder) {
    ASSERT_EQ(Add_One_Radius_User("ann", "password1", 1, 100, "x"), 0);
    ASSERT_EQ(Add_One_Radius_User("bob", "password2", 0, -5, nullptr), 0);
    EXPECT_EQ(rig::content(users), "ann:1:password1:100:x\nbob:0:password2:-1:\n");
    EXPECT_EQ(rig::mode_of(users), 0600);

    const struct {
        const char *name, *password;
        int vlan;
        const char *description;
        int result;
    } refused[] = {
        {nullptr, "password1", 1, "", -2009},  {"a_b", "password1", 1, "", -2011},
        {"ann", "password1", 1, "", -2007},    {"cid", nullptr, 1, "", -2010},
        {"cid", "pass7ch", 1, "", -2011},      {"cid", "password1", 4096, "", -2014},
        {"cid", "password1", 1, "a:b", -2015}, {"cid", "password1", 1, "a\nevil:1:password9", -2015},
    };
    for (const auto &one : refused)
        EXPECT_EQ(Add_One_Radius_User(one.name, one.password, 1, one.vlan, one.description), one.result)
            << (one.name ? one.name : "NULL");
    const std::string long_description(501, 'd');
    EXPECT_EQ(Add_One_Radius_User("cid", "password1", 1, 1, long_description.c_str()), -2015);
    EXPECT_EQ(get_total_user(), 2);

    int count = 0, err = 0;
    RADIUS_USER *list = Get_Radius_User_List(&count, &err);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(list[0].description, "x");
    EXPECT_EQ(list[0].vlan, 100);
    EXPECT_EQ(list[0].enabled, 1);
    EXPECT_EQ(list[1].vlan, -1);
    EXPECT_EQ(list[1].enabled, 0);
    std::free(list);
    EXPECT_EQ(Is_Radius_User("bob"), 1);
    EXPECT_EQ(Is_Radius_User("bo"), 0);
}

TEST(RadiusUsers, AnAddedUserStartsALineOfItsOwn) {
    // A last line without its line feed, as an editor may leave it, keeps its user.
    rig::put(users, "ann:1:password1", 0600);
    ASSERT_EQ(Add_One_Radius_User("bob", "password2", 0, 7, "b"), 0);
    EXPECT_EQ(rig::content(users), "ann:1:password1\nbob:0:password2:7:b\n");
    EXPECT_EQ(Is_Radius_User("ann"), 1);
    EXPECT_EQ(Is_Radius_User("bob"), 1);
}

TEST(RadiusUsers, ReadsOlderAndLongLines) {
    const std::string description(500, 'd');
    rig::put(users, "old:1:password1\n\nbad:line\nlong:1:password2:7:" + description + "\n" +
                        std::string(40, 'n') + ":1:password3\nlast:1:password4:2");
    int count = 0, err = 0;
    RADIUS_USER *list = Get_Radius_User_List(&count, &err);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(list[0].vlan, -1);
    EXPECT_STREQ(list[0].description, "");
    EXPECT_EQ(list[1].description, description) << "a long line is read whole";
    EXPECT_STREQ(list[3].name, "last");
    std::free(list);
    EXPECT_EQ(get_total_user(), 5);

    char line[] = "ann:1:password1:3:desk";
    RADIUS_USER one{};
    ASSERT_EQ(Get_Radius_User_Field(line, &one), 0);
    EXPECT_STREQ(one.description, "desk");
    EXPECT_STREQ(line, "ann");
    char broken[] = "::";
    EXPECT_EQ(Get_Radius_User_Field(broken, &one), -2008);
    EXPECT_EQ(Get_Radius_User_Field(nullptr, &one), -2008);

    rig::erase(users);
    EXPECT_EQ(Get_Radius_User_List(&count, &err), nullptr);
    EXPECT_EQ(err, -2001);
    EXPECT_EQ(get_total_user(), 0);
}

TEST(RadiusUsers, ALineEndOfCrLfIsNoPartOfTheLastField) {
    rig::put(users, "ann:1:password1\r\nbob:1:password2:3:desk\r\ncid:1:password3\r", 0600);
    int count = 0, err = 0;
    RADIUS_USER *list = Get_Radius_User_List(&count, &err);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(list[0].password, "password1");
    EXPECT_STREQ(list[1].description, "desk");
    // The last line without its line feed reads the same as after a rewrite, which gives it one.
    EXPECT_STREQ(list[2].password, "password3");
    std::free(list);
    ASSERT_EQ(Enable_One_Radius_User("ann", 0), 0);
    EXPECT_EQ(rig::content(users), "ann:0:password1:-1:\nbob:1:password2:3:desk\r\ncid:1:password3\r");
    ASSERT_EQ(Enable_One_Radius_User("cid", 0), 0);
    list = Get_Radius_User_List(&count, &err);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(list[2].password, "password3");
    std::free(list);
}

TEST(RadiusUsers, PagesAndSearches) {
    rig::put(users, "Ann:1:password1\nbob:1:password1\n" + std::string(40, 'n') +
                        ":1:password1\ncid:1:password1\nbad\ndanny:1:password1\n");
    const struct {
        int start, end;
        const char *search;
        int total;
        std::vector<std::string> names;
    } pages[] = {
        {0, 0, nullptr, 5, {"Ann", "bob", "cid", "danny"}},
        {2, 3, nullptr, 5, {"bob"}},
        {2, 4, nullptr, 5, {"bob", "cid"}},
        {1, 5, "AN", 2, {"Ann", "danny"}},
        {2, 2, "n", 3, {}},
    };
    for (const auto &page : pages) {
        int total = -1, count = -1, err = -1;
        RADIUS_USER *list = Get_Radius_User_List_V2(page.start, page.end, page.search, &total, &count, &err);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(total, page.total) << page.start << "-" << page.end;
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.emplace_back(list[i].name);
        EXPECT_EQ(names, page.names) << page.start << "-" << page.end;
        std::free(list);
    }
    int total = 0, count = 0, err = 0;
    EXPECT_EQ(Get_Radius_User_List_V2(3, 2, nullptr, &total, &count, &err), nullptr);
    EXPECT_EQ(err, -2011);
    EXPECT_EQ(Get_Radius_User_List_V2(-1, 2, nullptr, &total, &count, &err), nullptr);
}

TEST(RadiusUsers, EditsEnablesAndRemovesOneLine) {
    rig::put(users, "ann:1:password1:5:desk\nbad\nbob:1:password2:-1:\n", 0600);
    EXPECT_EQ(Edit_One_Radius_User("ann", "", 0, 7, nullptr), 0);
    EXPECT_EQ(rig::content(users), "ann:0:password1:7:desk\nbad\nbob:1:password2:-1:\n");
    EXPECT_EQ(Edit_One_Radius_User("bob", "newpassw0rd", 1, -1, "lab"), 0);
    EXPECT_EQ(rig::content(users), "ann:0:password1:7:desk\nbob:1:newpassw0rd:-1:lab\n");
    EXPECT_EQ(Edit_One_Radius_User("bob", "short", 1, -1, "lab"), -2011);
    EXPECT_EQ(Edit_One_Radius_User("bob", "", 1, -1, "a:b"), -2015);
    EXPECT_EQ(Edit_One_Radius_User("cid", "", 1, -1, nullptr), -2008);

    const std::string before = rig::content(users);
    EXPECT_EQ(Enable_One_Radius_User("cid", 1), -2008);
    EXPECT_EQ(rig::content(users), before);
    EXPECT_EQ(Enable_One_Radius_User("ann", 1), 0);
    EXPECT_EQ(rig::content(users), "ann:1:password1:7:desk\nbob:1:newpassw0rd:-1:lab\n");
    EXPECT_EQ(Remove_Radius_User("cid"), 0);
    EXPECT_EQ(Remove_Radius_User("ann"), 0);
    EXPECT_EQ(rig::content(users), "bob:1:newpassw0rd:-1:lab\n");
    EXPECT_EQ(Remove_Radius_User(nullptr), -2008);
    EXPECT_EQ(Enable_One_Radius_User(nullptr, 1), -2009);

    rig::on_renameat([] {
        errno = EIO;
        return true;
    });
    EXPECT_EQ(Remove_Radius_User("bob"), -1);
    EXPECT_EQ(rig::content(users), "bob:1:newpassw0rd:-1:lab\n");
    rig::erase(users);
    EXPECT_EQ(Remove_Radius_User("bob"), -2001);
}

TEST(RadiusUsers, ANameHoldingANulIsNoShorterName) {
    using namespace std::string_literals;
    const std::string stored = "\0x:1:password1\nab\0cd:1:password2\n"s;
    rig::put(users, stored, 0600);
    for (const char *name : {"", "ab"}) {
        EXPECT_EQ(Is_Radius_User(name), 0) << name;
        EXPECT_EQ(Enable_One_Radius_User(name, 0), -2008) << name;
        EXPECT_EQ(Remove_Radius_User(name), 0) << name;
        EXPECT_EQ(rig::content(users), stored) << name;
    }
    EXPECT_EQ(Add_One_Radius_User("ab", "password3", 1, -1, nullptr), 0);
    EXPECT_EQ(Is_Radius_User("ab"), 1);
}

TEST(RadiusUsers, RefusesTheUserPastTheLimit) {
    std::string many;
    for (int i = 0; i < 16000; ++i)
        many += "u" + std::to_string(i) + ":1:password1\n";
    rig::put(users, many);
    EXPECT_EQ(Add_One_Radius_User("extra", "password1", 1, -1, ""), -2006);
    EXPECT_EQ(Add_One_Radius_User("u15999", "password1", 1, -1, ""), -2007);
    rig::put(users, many.substr(0, many.rfind("u15999")));
    EXPECT_EQ(Add_One_Radius_User("extra", "password1", 1, -1, ""), 0);
}
