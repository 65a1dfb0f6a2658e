#include <ostra/platform.h>

#include "support/c_api.h"
#include "tests/rig/test.h"

#include <fmt/core.h>
#include <unistd.h>

namespace {

rig::Lines names_of(const SMB_USER_INFO *user) {
    rig::Lines names;
    for (; user; user = user->next)
        names.emplace_back(user->name);
    return names;
}

std::string owned(char *text) { return text ? ostra::Malloced<char>{text}.get() : rig::missing; }
std::string encode(const std::string &clear) {
    return owned(Password_Encode(clear.c_str(), clear.size(), 3));
}
std::string decode(const std::string &text, int kind = 3) {
    return owned(Password_Decode(text.c_str(), text.size(), kind));
}

} // namespace

TEST(Shares, AreCreatedListedAndRemoved) {
    SMB_USER_INFO readers{"@the staff"}, writers{"admin"};
    NAS_SHARE_INFO record{"Docs", "papers", "/share/disk/Docs", 1, &readers, 1, &writers};
    record.admin_only = 1;
    ASSERT_EQ(Create_NAS_Share(&record), 0);
    EXPECT_EQ(rig::mode_of("/share/disk/Docs"), 0777);
    ostra::copy_text(record.name, "DOCS");
    EXPECT_EQ(Create_NAS_Share(&record), NAS_SHARE_EXISTS);
    EXPECT_EQ(Add_NAS_User_For_Share("Docs", 'I', "guest"), 0);
    EXPECT_EQ(Add_NAS_User_For_Share("Docs", 'W', "@the staff"), 0);
    EXPECT_EQ(Add_NAS_User_For_Share("None", 'W', "ann"), -ENOENT);
    EXPECT_EQ(Add_NAS_User_For_Share("Docs", 'W', "a\",\"b"), -EINVAL);

    SMB_SHARE_INFO *share = SMB_Get_Share_Info();
    EXPECT_STREQ(share->path, "/share/disk/Docs");
    EXPECT_EQ(names_of(share->invalid_users), rig::Lines{"guest"});
    EXPECT_EQ(names_of(share->read_users), rig::Lines{});
    EXPECT_EQ(names_of(share->write_users), (rig::Lines{"admin", "@the staff"}));
    EXPECT_EQ(names_of(share->valid_users), (rig::Lines{"admin", "@the staff"}));
    EXPECT_EQ(share->admin_only, 1);
    EXPECT_EQ(share->next, nullptr);
    SMB_Free_Share_Info(share);

    EXPECT_EQ(Remove_NAS_Share("global"), -EINVAL);
    EXPECT_EQ(Remove_NAS_Share("Docs"), 0);
    NAS_SHARE_NAME *names = nullptr;
    EXPECT_EQ(Get_NAS_Share_List_Ex(&names), 0);
    EXPECT_TRUE(rig::present("/share/disk/Docs"));
}

TEST(Shares, ListTheirAccountsAsSambaReadsThem) {
    const std::pair<const char *, rig::Lines> cases[] = {
        {"ann, bob\t,,carl", {"ann", "bob", "carl"}},
        {R"("the staff",@"AWAY\staff")", {"the staff", R"(@AWAY\staff)"}},
        {R"(a"b c"d e)", {"ab cd", "e"}},
        {R"("open, to the end)", {"open, to the end"}},
        {R"("" , ann)", {"ann"}},
        {"", {}},
    };
    for (int i = 0; i < std::ssize(cases); ++i)
        rig::add_share(fmt::format("S{}", i), {.write_list = cases[i].first});
    SMB_SHARE_INFO *const shares = SMB_Get_Share_Info();
    const SMB_SHARE_INFO *share = shares;
    for (const auto &[list, expected] : cases) {
        ASSERT_NE(share, nullptr);
        EXPECT_EQ(names_of(share->write_users), expected) << list;
        share = share->next;
    }
    SMB_Free_Share_Info(shares);
}

TEST(Shares, LoseTheirDomainAccountsWithoutOpeningToAll) {
    rig::set("global", "workgroup", "HOME", rig::smb_config);
    rig::add_share("A", {.write_list = R"(ann,"home\bob",@"AWAY\staff")", .valid_users = R"("HOME\bob")"});
    EXPECT_EQ(Remove_Trusted_Domain_User_Share_Privilege(), 0);
    EXPECT_EQ(rig::setting("A", "write list", rig::smb_config), R"("ann","home\bob")");
    EXPECT_EQ(Remove_Domain_User_Share_Privilege(), 0);
    EXPECT_EQ(rig::setting("A", "write list", rig::smb_config), R"("ann")");
    EXPECT_EQ(rig::setting("A", "valid users", rig::smb_config), R"("root")");
}

TEST(Shares, StandStillUnderTheShareLock) {
    rig::add_share("A");
    const int handle = NAS_Lock_Share_File();
    const pid_t remover = rig::in_child([] { return Remove_NAS_Share("A"); });
    usleep(50'000);
    EXPECT_EQ(rig::setting("A", "path", rig::smb_config), "/share/A");
    EXPECT_EQ(NAS_Unlock_Share_File(handle), 0);
    EXPECT_EQ(rig::exit_status_of(remover), 0);
}

TEST(Accounts, AreThoseOfTheSystemFiles) {
    rig::add_user("ann", 500);
    NAS_USER_NAME *users = nullptr;
    ASSERT_EQ(Get_NAS_User_List_Ex(&users), 3);
    EXPECT_STREQ(users[2].name, "ann");
    Release_List(users);
    EXPECT_TRUE(IsLocalUser("ann") && Is_System_User("ann") && IsLocalGroup("everyone"));
    EXPECT_FALSE(IsLocalUser("an") || Is_System_User("an") || IsLocalGroup("ann") || IsLocalUser(nullptr));
}

TEST(Passwords, DecodeOnlyAsTheyWereEncoded) {
    const std::string clear = "line\nbreak" + std::string(300, 'x');
    std::string encoded = encode(clear);
    EXPECT_LACKS(encoded, "\n");
    EXPECT_NE(encode(clear), encoded);
    EXPECT_EQ(decode(encoded), clear);
    EXPECT_EQ(decode(encode("")), "");
    EXPECT_EQ(rig::mode_of("/etc/config/.unit_key"), 0600);

    EXPECT_EQ(decode(encoded, 4), rig::missing);
    EXPECT_EQ(decode("in clear"), rig::missing);
    encoded[30] = encoded[30] == 'A' ? 'B' : 'A';
    EXPECT_EQ(decode(encoded), rig::missing);

    rig::put("/etc/config/.unit_key", "damaged");
    EXPECT_EQ(encode("x"), rig::missing);
    EXPECT_EQ(rig::content("/etc/config/.unit_key"), "damaged");
}

TEST(Journal, KeepsOneLineForEachCall) {
    EXPECT_EQ(HA_Stop_Services_By_Pacemaker(HA_SERVICE_NFS), -1);
    rig::fact("Cluster", "Enable", "TRUE");
    EXPECT_EQ(HA_Stop_Services_By_Pacemaker(HA_SERVICE_NFS), 0);
    naslog_notice_send("A1", 2, 3, "c", "n", nullptr, "", "---", "{0}", "two\n\"lines\"", nullptr);
    EXPECT_JOURNAL("HA_Stop_Services_By_Pacemaker 4", R"(notice A1 2 3 c n "" "" --- {0} "two\n\"lines\"")");
}
