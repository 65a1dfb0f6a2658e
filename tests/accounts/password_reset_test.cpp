#include <ostra/accounts.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstdlib>

namespace {

constexpr char requests[] = "/etc/config/.reset_pwd.conf";
constexpr char uuidgen[] = "/sbin/uuidgen";
constexpr time_t now = 1'800'000'000;

// The real tool also ends its output with a line break; the stored key must come without it.
void make_keys(const std::string &key) { rig::stand_in(uuidgen, {.output = key + "\n"}); }

} // namespace

TEST(PasswordReset, MakesAOneDayRequestThatTheLinkChecks) {
    rig::stop_clock(now);
    make_keys("6f1c2a4e-0d3b-4c5e-9a7b-1e2f3a4b5c6d");
    RESET_PWD_INFO made{};
    ASSERT_EQ(Add_One_Reset_Pwd_By_User("ann", &made), 0);
    EXPECT_STREQ(made.User, "ann");
    EXPECT_STREQ(made.Key, "6f1c2a4e-0d3b-4c5e-9a7b-1e2f3a4b5c6d");
    EXPECT_EQ(made.Expiry, uint64_t{now + 86400});
    EXPECT_EQ(rig::content(requests), "ann:6f1c2a4e-0d3b-4c5e-9a7b-1e2f3a4b5c6d:1800086400\n");
    EXPECT_EQ(rig::mode_of(requests), 0600);

    RESET_PWD_INFO seen{};
    EXPECT_EQ(Is_Valid_Key_Change_PWD_User(&seen, made.Key, made.Expiry), 1);
    EXPECT_STREQ(seen.User, "ann");
    seen = {};
    // The expiry has to match the stored one exactly; one second less is refused although the key
    // is right and the time has not passed.
    EXPECT_EQ(Is_Valid_Key_Change_PWD_User(&seen, made.Key, made.Expiry - 1), 0);
    EXPECT_STREQ(seen.User, "ann") << "the request with the key is still copied";
    EXPECT_EQ(Is_Valid_Key_Change_PWD_User(&seen, "other", made.Expiry), 0);
    EXPECT_EQ(Is_Valid_Key_Change_PWD_User(&seen, nullptr, made.Expiry), 0);

    rig::stop_clock(now + 86401);
    EXPECT_EQ(Is_Valid_Key_Change_PWD_User(&seen, made.Key, made.Expiry), 0) << "expired a second ago";
}

TEST(PasswordReset, AFileThatOthersCouldReadIsMadeRootsAloneBeforeAKeyGoesIn) {
    rig::stop_clock(now);
    // This request expired long ago, yet adding keeps it: old lines are left to the cleaning call.
    rig::put(requests, "ann:k1:100\n", 0644);
    make_keys("k2");
    RESET_PWD_INFO made{};
    ASSERT_EQ(Add_One_Reset_Pwd_By_User("bob", &made), 0);
    EXPECT_EQ(rig::content(requests), "ann:k1:100\nbob:k2:1800086400\n");
    EXPECT_EQ(rig::mode_of(requests), 0600);
}

TEST(PasswordReset, RefusesUsersThatWouldForgeALineAndMissingKeys) {
    make_keys("k1");
    RESET_PWD_INFO made{};
    EXPECT_EQ(Add_One_Reset_Pwd_By_User(nullptr, &made), -1105);
    EXPECT_EQ(Add_One_Reset_Pwd_By_User("ann", nullptr), -1105);
    // Colons separate the fields, so this name would read back as a user with a chosen key and a
    // far expiry; the line break in the next one would add a whole request for another user.
    EXPECT_EQ(Add_One_Reset_Pwd_By_User("ann:k2:99999999999", &made), -1105);
    EXPECT_EQ(Add_One_Reset_Pwd_By_User("ann\nbob:k2:99999999999", &made), -1105);
    // No output, a blank line and a key with a colon are each refused, as none gives a key that
    // could be stored and found again.
    for (const char *output : {"", "\n", "a:b\n"}) {
        rig::stand_in(uuidgen, {.output = output});
        EXPECT_EQ(Add_One_Reset_Pwd_By_User("ann", &made), -1102) << output;
    }
    rig::erase(uuidgen);
    EXPECT_EQ(Add_One_Reset_Pwd_By_User("ann", &made), -1102);
    EXPECT_FALSE(rig::present(requests));
}

TEST(PasswordReset, ListsValidRequestsAndCutsLongFields) {
    EXPECT_EQ(Get_Reset_Pwd_List(nullptr, nullptr), nullptr);
    int count = 9, err = 9;
    EXPECT_EQ(Get_Reset_Pwd_List(&count, &err), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(err, -1102);

    const std::string long_user(40, 'u');
    const std::string long_key(70, 'k');
    // Five of these seven lines count: the blank one and the one with two fields are skipped,
    // repeated colons act as one, and the last needs no line break.
    rig::put(requests, "ann:k1:100\n\n::bob::k2::200:\nbroken:line\n" + long_user + ":" + long_key +
                           ":300\n" + std::string(600, 'x') + ":k4:400\nlast:k5:500");
    RESET_PWD_INFO *list = Get_Reset_Pwd_List(&count, &err);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(count, 5);
    EXPECT_EQ(err, 0);
    EXPECT_STREQ(list[0].User, "ann");
    EXPECT_STREQ(list[1].User, "bob");
    EXPECT_STREQ(list[1].Key, "k2");
    EXPECT_EQ(list[1].Expiry, 200u);
    // Names are cut to 32 characters and keys to 63.
    EXPECT_EQ(list[2].User, long_user.substr(0, 32));
    EXPECT_EQ(list[2].Key, long_key.substr(0, 63));
    EXPECT_STREQ(list[3].Key, "k4") << "a long line is read whole";
    EXPECT_EQ(list[4].Expiry, 500u);
    std::free(list);

    rig::put(requests, "");
    list = Get_Reset_Pwd_List(&count, &err);
    EXPECT_NE(list, nullptr) << "an empty list is still allocated";
    EXPECT_EQ(count, 0);
    std::free(list);
}

TEST(PasswordReset, RemovesOnlyTheFirstRequestWithTheKey) {
    const std::string stored = "ann:k1:100\nbad\nann:k2:200\nbad\nbob:k1:300\n";
    rig::put(requests, stored, 0600);
    // A key that is not found leaves even the malformed lines in place.
    EXPECT_EQ(Remove_Reset_Pwd_By_Key("absent"), -1101);
    EXPECT_EQ(rig::content(requests), stored);
    EXPECT_EQ(Remove_Reset_Pwd_By_Key(nullptr), -1101);

    EXPECT_EQ(Remove_Reset_Pwd_By_Key("k2"), 0);
    EXPECT_EQ(rig::content(requests), "ann:k1:100\nbad\nbob:k1:300\n")
        << "malformed lines before the key are dropped, those after it kept";
    EXPECT_EQ(Remove_Reset_Pwd_By_Key("k1"), 0);
    EXPECT_EQ(rig::content(requests), "bad\nbob:k1:300\n");

    rig::erase(requests);
    EXPECT_EQ(Remove_Reset_Pwd_By_Key("k1"), -1102);
}

TEST(PasswordReset, CleaningDropsExpiredAndMalformedRequests) {
    rig::stop_clock(1000);
    // At time 1000 an expiry of 999 is dropped and one of 1000 kept, so a request lasts through
    // its final second.
    rig::put(requests, "ann:k1:999\nbad\nbob:k2:1000\ncid:k3:5000\n", 0600);
    EXPECT_EQ(Clean_Reset_Pwd_Over_Endtime(), 0);
    EXPECT_EQ(rig::content(requests), "bob:k2:1000\ncid:k3:5000\n");
    rig::put(requests, "ann:k1:1\nbad\n", 0600);
    EXPECT_EQ(Clean_Reset_Pwd_Over_Endtime(), 0);
    EXPECT_EQ(rig::content(requests), "");
    rig::erase(requests);
    EXPECT_EQ(Clean_Reset_Pwd_Over_Endtime(), -1102);
}

TEST(PasswordReset, AFailedRewriteKeepsTheRequests) {
    const std::string stored = "ann:k1:100\nbob:k2:200\n";
    rig::put(requests, stored, 0600);
    // Taken before the failing rename, so that a temporary file left behind would show as an extra
    // name.
    const rig::Lines before = rig::names_in("/etc/config");
    rig::on_renameat([] {
        errno = EIO;
        return true;
    });
    EXPECT_EQ(Remove_Reset_Pwd_By_Key("k1"), -1);
    EXPECT_EQ(rig::content(requests), stored);
    EXPECT_EQ(rig::names_in("/etc/config"), before) << "no temporary file is left";
}
