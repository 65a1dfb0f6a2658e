/*
 * Exercises the calls that add, edit, remove, look up and list users' e-mail addresses, kept as
 * one "user:address" line each. Most tests lay down the file's text, make calls, then compare the
 * returned code and often the whole file, so that a refused call is also seen to change nothing.
 * Tests that put no file first count on none being there. The last test runs two adders in child
 * processes against a lock that it holds itself.
 */
#include <ostra/accounts.h>
#include <ostra/platform/locks.h>

#include "support/text.h"
#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <chrono>
#include <cstdlib>
#include <fmt/format.h>
#include <thread>
#include <vector>

namespace {

constexpr char addresses[] = "/etc/config/user_email.conf";

} // namespace

TEST(UserEmail, AddsChecksAndRefusesTwice) {
    // The address lacks a '.', which gives -2206. The next one passes because only the presence of
    // both characters counts, and the third call gets -2205 because ann already has a line, though
    // its address differs.
    EXPECT_EQ(Add_One_User_Email("ann", "ann@example"), -2206);
    EXPECT_EQ(Add_One_User_Email("ann", "example.org@"), 0) << "an '@' and a '.' in any order";
    EXPECT_EQ(Add_One_User_Email("ann", "ann@example.org"), -2205);
    // A line end after the address is cut off rather than refused, as the file content below
    // shows.
    EXPECT_EQ(Add_One_User_Email("bob", "bob@example.org\r\n"), 0);
    EXPECT_EQ(Add_One_User_Email(nullptr, "a@b.c"), -2204);
    EXPECT_EQ(Add_One_User_Email("cid", nullptr), -2206);
    EXPECT_EQ(rig::content(addresses), "ann:example.org@\nbob:bob@example.org\n");
    EXPECT_EQ(Is_User_Email("bob"), 1);
    EXPECT_EQ(Is_User_Email("cid"), 0);
    EXPECT_EQ(Is_User_Email(nullptr), 0);
}

TEST(UserEmail, RefusesTextsThatWouldForgeALine) {
    rig::put(addresses, "ann:ann@example.org\n");
    for (const char *user : {"eve:x", "eve\nann", "eve\r", ""})
        EXPECT_EQ(Add_One_User_Email(user, "eve@example.org"), -2204) << user;
    for (const char *email : {"eve@a.b:c", "eve@a.b\nann:evil@a.b"})
        EXPECT_EQ(Add_One_User_Email("eve", email), -2206) << email;
    EXPECT_EQ(Edit_One_User_Email("ann", "x@a.b\nbob:y@a.b"), -2206);
    EXPECT_EQ(Edit_One_User_Email("ann:x", "x@a.b"), -2204);
    EXPECT_EQ(rig::content(addresses), "ann:ann@example.org\n");
}

TEST(UserEmail, AnAddedAddressStartsALineOfItsOwn) {
    rig::put(addresses, "ann:ann@example.org");
    ASSERT_EQ(Add_One_User_Email("bob", "bob@example.org"), 0);
    EXPECT_EQ(rig::content(addresses), "ann:ann@example.org\nbob:bob@example.org\n");
    EXPECT_EQ(Is_User_Email("ann"), 1);
}

TEST(UserEmail, ReadsOneOrAll) {
    // Starting at 9 shows that the call itself writes both values.
    int count = 9, err = 9;
    EXPECT_EQ(Get_User_Email_List(&count, &err), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(err, -2202);
    USER_EMAIL_INFO one{};
    EXPECT_EQ(Get_One_User_Email("ann", &one), -2);
    EXPECT_STREQ(one.User, "ann") << "the name comes first";

    const std::string long_user(40, 'u');
    // Of these five lines the empty one and "bad:a:b", with its second ':', are skipped, which
    // leaves three. The 40-letter name is cut to 32 letters.
    rig::put(addresses, "ann:ann@example.org\n\nbad:a:b\n" + long_user + ":long@example.org\nbob:bob@a.b");
    USER_EMAIL_INFO *list = Get_User_Email_List(&count, &err);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(list[0].Email, "ann@example.org");
    EXPECT_EQ(list[1].User, long_user.substr(0, 32));
    EXPECT_STREQ(list[2].Email, "bob@a.b");
    std::free(list);

    EXPECT_EQ(Get_One_User_Email("bob", &one), 0);
    EXPECT_STREQ(one.Email, "bob@a.b");
    EXPECT_EQ(Get_One_User_Email("bad", &one), -1);
    EXPECT_EQ(Get_One_User_Email(nullptr, &one), -1);
    // A null result still gives 0 for a user who has a line.
    EXPECT_EQ(Get_One_User_Email("ann", nullptr), 0);

    // An empty file gives a non-null list of no entries, which must still be freed; a missing file
    // gives null and -2202.
    rig::put(addresses, "");
    list = Get_User_Email_List(&count, &err);
    EXPECT_NE(list, nullptr);
    EXPECT_EQ(count, 0);
    std::free(list);
}

TEST(UserEmail, ALineEndOfCrLfIsNoPartOfTheAddress) {
    // The second line ends in a lone '\r' at the end of the file, which must be cut as well.
    rig::put(addresses, "ann:ann@a.b\r\nbob:bob@a.b\r");
    USER_EMAIL_INFO one{};
    ASSERT_EQ(Get_One_User_Email("ann", &one), 0);
    EXPECT_STREQ(one.Email, "ann@a.b");
    int count = 0, err = 0;
    USER_EMAIL_INFO *list = Get_User_Email_List(&count, &err);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(list[1].Email, "bob@a.b");
    std::free(list);
}

TEST(UserEmail, EditsAndRemovesOneLine) {
    // The two "bad" lines show what a rewrite keeps: editing bob drops the one before his line and
    // leaves the one after it. Removing cid then drops the second, which stands before cid's line.
    rig::put(addresses, "ann:ann@a.b\nbad\nbob:bob@a.b\nbad\ncid:cid@a.b\n");
    EXPECT_EQ(Edit_One_User_Email("bob", "robert@a.b"), 0);
    EXPECT_EQ(rig::content(addresses), "ann:ann@a.b\nbob:robert@a.b\nbad\ncid:cid@a.b\n");
    EXPECT_EQ(Edit_One_User_Email("dan", "dan@a.b"), -2201);
    EXPECT_EQ(Remove_User_Email("cid"), 0);
    EXPECT_EQ(rig::content(addresses), "ann:ann@a.b\nbob:robert@a.b\n");
    EXPECT_EQ(Remove_User_Email("cid"), -2201);
    EXPECT_EQ(Remove_User_Email(nullptr), -2201);
    EXPECT_EQ(rig::content(addresses), "ann:ann@a.b\nbob:robert@a.b\n");

    // Makes the rename fail. The removal must then report -1 and leave the old text whole.
    rig::on_renameat([] {
        errno = EIO;
        return true;
    });
    EXPECT_EQ(Remove_User_Email("ann"), -1);
    EXPECT_EQ(rig::content(addresses), "ann:ann@a.b\nbob:robert@a.b\n");
    rig::erase(addresses);
    EXPECT_EQ(Remove_User_Email("ann"), -2202);
    EXPECT_EQ(Edit_One_User_Email("ann", "a@b.c"), -2202);
}

TEST(UserEmail, AddsThatWaitForEachOtherGiveOneLineAUser) {
    // While another process holds the file, both adds wait; then the second sees the first's line.
    ASSERT_NE(NAS_File_Lock(addresses, 'w'), 0);
    std::vector<pid_t> adders;
    for (int i = 0; i < 2; ++i)
        adders.push_back(rig::in_child([i] {
            // The addresses differ, so two lines could not pass for one. Either child may get the
            // lock first, hence both 0 and -2205 are accepted.
            const int added = Add_One_User_Email("ann", fmt::format("ann{}@example.org", i).c_str());
            return added == 0 || added == -2205 ? 0 : 1;
        }));
    // Gives both children time to reach the lock before it is released.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    NAS_File_Unlock(addresses);
    for (const pid_t adder : adders)
        EXPECT_EQ(rig::exit_status_of(adder), 0);
    // An adder that looked for ann before it had the lock would miss the other's line and leave
    // two.
    EXPECT_EQ(ostra::split_lines(rig::content(addresses)).size(), 1U) << rig::content(addresses);
}
