#include <ostra/netservices.h>
#include <ostra/platform/encoders.h>

#include "tests/rig/interpose.h"
#include "tests/rig/rig.h"
#include "tests/rig/test.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr char record_file[] = "/etc/config/zavoddns.conf";
constexpr char ram_file[] = "/var/zavoddns.conf";
constexpr char users_file[] = "/etc/config/zddns_users.conf";
constexpr char service[] = "ZAVO DDNS Service";

PRIVATE_USER_LIST private_list(std::initializer_list<const char *> names) {
    PRIVATE_USER_LIST list{};
    for (const char *name : names)
        std::strcpy(list.Name[list.Count++], name);
    return list;
}

struct Page {
    std::vector<std::string> names;
    int total = -1, count = -1, error = 1;
    bool null = false;
};

Page page(int first, int last, const char *pattern) {
    Page found;
    ZAVODDNS_USER *users =
        Get_Zavoddns_User_List_For_Filter(first, last, pattern, &found.total, &found.count, &found.error);
    found.null = users == nullptr;
    for (int i = 0; users && i < found.count; ++i)
        found.names.push_back(users[i].Name);
    std::free(users);
    return found;
}

} // namespace

TEST(CloudUsers, AddedUsersAreReadFoundAndNotAddedTwice) {
    rig::put(users_file, "");
    int count = -1, error = 1;
    ZAVODDNS_USER *users = Get_Zavoddns_User_List(&count, &error);
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(error, 0);
    std::free(users);

    EXPECT_EQ(Add_One_Zavoddns_User("ann", 1, 0), 0);
    EXPECT_EQ(Add_One_Zavoddns_User("bob", 7, 3), 0);
    const std::string long_name(40, 'x');
    EXPECT_EQ(Add_One_Zavoddns_User(long_name.c_str(), 0, 1), 0);
    EXPECT_EQ(Add_One_Zavoddns_User(long_name.c_str(), 0, 1), -211);
    EXPECT_EQ(Add_One_Zavoddns_User("ann", 0, 0), -211);
    EXPECT_EQ(Add_One_Zavoddns_User(nullptr, 0, 0), -210);
    for (const char *bad : {"", "a:1", "a\nb:1:1"})
        EXPECT_EQ(Add_One_Zavoddns_User(bad, 0, 0), -206) << bad;
    EXPECT_EQ(rig::content(users_file), "ann:1:0\nbob:1:1\n" + long_name.substr(0, 32) + ":0:1\n");

    ZAVODDNS_USER user;
    ASSERT_EQ(Get_One_Zavoddns_User("bob", &user), 0);
    EXPECT_STREQ(user.Name, "bob");
    EXPECT_EQ(user.Web, 1);
    EXPECT_EQ(user.Vpn, 1);
    EXPECT_EQ(Get_One_Zavoddns_User("Bob", &user), 1);
    EXPECT_EQ(Get_One_Zavoddns_User(nullptr, &user), 1);
    EXPECT_EQ(Is_Zavoddns_User("ann"), 1);
    EXPECT_EQ(Is_Zavoddns_User("an"), 0);
    EXPECT_EQ(Is_Zavoddns_User(nullptr), 0);

    rig::erase(users_file);
    EXPECT_EQ(Is_Zavoddns_User("ann"), 0);
    EXPECT_EQ(Get_Zavoddns_User_List(&count, &error), nullptr);
    EXPECT_EQ(error, -207);
}

TEST(CloudUsers, PagesCountTheUsersThatMatch) {
    rig::put(users_file, "ann:1:0\n\nbroken line\nBob:0:1\ncid:0:0\n:1:1\ndan:1:1:1\nbobby:1:0\neve:0:0\n");
    const struct {
        int first, last;
        const char *pattern;
        std::vector<std::string> names;
        int total;
    } pages[] = {
        {3, 4, nullptr, {"cid", "bobby"}, 5},
        {0, 0, "", {"ann", "Bob", "cid", "bobby", "eve"}, 5},
        {1, 1, "BOB", {"Bob"}, 2},
        {2, 9, "bob", {"bobby"}, 2},
        {6, 9, nullptr, {}, 5},
    };
    for (const auto &[first, last, pattern, names, total] : pages) {
        const Page found = page(first, last, pattern);
        EXPECT_FALSE(found.null);
        EXPECT_EQ(found.names, names) << first << ".." << last;
        EXPECT_EQ(found.total, total);
        EXPECT_EQ(found.count, static_cast<int>(names.size()));
        EXPECT_EQ(found.error, 0);
    }
    for (const auto &[first, last] : {std::pair{-1, 2}, {3, 2}, {0, -1}}) {
        const Page found = page(first, last, nullptr);
        EXPECT_TRUE(found.null);
        EXPECT_EQ(found.error, -208);
    }

    // Twelve users need a second step of the array.
    std::string many;
    for (int i = 0; i < 12; ++i)
        many += "u" + std::to_string(i) + ":1:1\n";
    rig::put(users_file, many);
    EXPECT_EQ(page(0, 0, nullptr).names.size(), 12u);
}

TEST(CloudUsers, EditsRewriteOneLineAndDropBrokenLinesAboveIt) {
    const std::string above = "ann:1:0\nbroken\n";
    const std::string below = "cid:0:0\nalso broken\n";
    rig::put(users_file, above + "bob:0:1\n" + below, 0640);
    EXPECT_EQ(Edit_One_Zavoddns_User("bob", 1, 0), 0);
    EXPECT_EQ(rig::content(users_file), "ann:1:0\nbob:1:0\n" + below);
    EXPECT_EQ(rig::mode_of(users_file), 0640u);

    EXPECT_EQ(Disable_One_Zavoddns_User_VPN("cid"), 0);
    EXPECT_EQ(Disable_One_Zavoddns_User_VPN("nobody"), 0);
    EXPECT_EQ(Remove_Zavoddns_User("bob"), 0);
    EXPECT_EQ(rig::content(users_file), "ann:1:0\ncid:0:0\nalso broken\n");

    const std::string before = rig::content(users_file);
    EXPECT_EQ(Edit_One_Zavoddns_User("nobody", 1, 1), -206);
    EXPECT_EQ(Remove_Zavoddns_User("nobody"), -206);
    EXPECT_EQ(Remove_Zavoddns_User(nullptr), -206);
    EXPECT_EQ(Edit_One_Zavoddns_User(nullptr, 1, 1), -210);
    EXPECT_EQ(rig::content(users_file), before);

    rig::on_renameat([] { return true; });
    EXPECT_EQ(Remove_Zavoddns_User("ann"), -1);
    rig::on_renameat([] { return false; });
    EXPECT_EQ(rig::content(users_file), before);
    EXPECT_EQ(rig::names_in("/etc/config"), (rig::Lines{"Ostra.conf", "smb.conf", "zddns_users.conf"}));

    rig::erase(users_file);
    EXPECT_EQ(Edit_One_Zavoddns_User("ann", 1, 1), -207);
}

TEST(CloudUsers, TheOlderListMovesIntoTheUserFile) {
    ASSERT_NE(Set_ZAVODDNS_Private_User(private_list({"ann", "bob", "cid"})), 0);
    EXPECT_EQ(rig::setting("Private Section", "Private User", record_file), "ann,bob,cid");
    EXPECT_EQ(rig::setting("Private Section", "Private User", ram_file), "ann,bob,cid");
    EXPECT_EQ(Set_ZAVODDNS_Private_User(private_list({"a,b"})), 0);
    PRIVATE_USER_LIST too_many{};
    too_many.Count = 10;
    EXPECT_EQ(Set_ZAVODDNS_Private_User(too_many), 0);

    PRIVATE_USER_LIST list;
    EXPECT_EQ(Get_ZAVODDNS_Private_User(&list), 11);
    EXPECT_EQ(list.Count, 3);
    EXPECT_STREQ(list.Name[2], "cid");
    EXPECT_EQ(Remove_ZAVODDNS_Private_User("bob"), 0);
    EXPECT_EQ(Remove_ZAVODDNS_Private_User("bob"), -1);
    EXPECT_EQ(Remove_ZAVODDNS_Private_User(""), -ENOENT);
    rig::set("Private Section", "Private User", "x,,y", ram_file);
    EXPECT_EQ(Get_ZAVODDNS_Private_User_Form_Ram(&list), 4);
    EXPECT_EQ(list.Count, 1);

    rig::put(users_file, "cid:0:1\n");
    EXPECT_EQ(Change_Old_ZAVODDNS_Private_User_To_New(), -211);
    EXPECT_EQ(rig::content(users_file), "cid:0:1\nann:1:0\n");
    EXPECT_EQ(rig::setting("Private Section", "Private User", record_file), "");
    EXPECT_EQ(rig::setting("Private Section", "Private User", ram_file), "");
    EXPECT_EQ(Change_Old_ZAVODDNS_Private_User_To_New(), 0);

    // A user that cannot be added keeps the older list.
    ASSERT_NE(Set_ZAVODDNS_Private_User(private_list({"dan"})), 0);
    {
        const rig::ReadOnly locked;
        EXPECT_EQ(Change_Old_ZAVODDNS_Private_User_To_New(), -207);
    }
    EXPECT_EQ(rig::setting("Private Section", "Private User", record_file), "dan");

    ASSERT_EQ(Get_ZAVODDNS_Private_User_Ex(&list), 0);
    EXPECT_EQ(list.Count, 1);
    EXPECT_STREQ(list.Name[0], "ann");
}

TEST(CloudUsers, ThePublishListForcesWhatTheUnitCannotOffer) {
    PUBLISH_SERVICE *list = Create_Default_Service_List();
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list[7].Path, "22");
    EXPECT_EQ(list[10].Available, 0);
    EXPECT_EQ(list[12].Available, 0);
    EXPECT_EQ(def_service_list[10].Available, 1);
    EXPECT_EQ(list[20].Publish, -1);
    EXPECT_EQ(list[20].Available, 0);

    // The photo app is there, the music app is not.
    rig::put("/mnt/HDA_ROOT/update_pkg/photovelk2.tgz", "");
    rig::set("Publish Service", "Service4", "1", record_file);
    rig::set("Publish Service", "Service17", "0", record_file);
    rig::set("Private Section", "Service2", "1", record_file);
    Get_Pusblish_Service_List(list);
    const int expected[20] = {1, 1, 1, 1, -1, -1, -1, -1, -1, 1, -1, 1, -1, -1, -1, -1, 1, -1, 1, -1};
    for (int row = 0; row < 20; ++row)
        EXPECT_EQ(list[row].Publish, expected[row]) << row;
    EXPECT_EQ(list[2].Private, 1);
    for (const char *file : {record_file, ram_file})
        for (const int row : {10, 12, 17, 19}) {
            EXPECT_EQ(rig::setting("Publish Service", "Service" + std::to_string(row), file), "-1") << row;
            EXPECT_EQ(rig::setting("Private Section", "Service" + std::to_string(row), file), "0") << row;
        }
    EXPECT_EQ(rig::setting("Publish Service", "Service4", record_file), "1");
    EXPECT_EQ(ZAVODDNS_Update_Service_Status(), 0);

    list[0].Publish = 0;
    list[16].Publish = 1;
    list[17].Publish = 1;
    list[16].Private = 1;
    ASSERT_EQ(Set_Pusblish_Service_List(list), 0);
    std::free(list);
    PUBLISH_SERVICE ram[21] = {};
    ASSERT_EQ(Get_Pusblish_Service_List_From_Ram(ram), 0);
    EXPECT_EQ(ram[0].Publish, 0);
    EXPECT_EQ(ram[16].Publish, 1);
    EXPECT_EQ(ram[16].Private, 1);
    EXPECT_EQ(ZAVODDNS_Update_Service_Status(), 1);
    EXPECT_EQ(rig::setting("Publish Service", "Service17", ram_file), "-1");

    rig::erase(ram_file);
    ASSERT_EQ(Get_Pusblish_Service_List_From_Ram(ram), 0);
    EXPECT_EQ(ram[1].Publish, 0);
    ram[1].Publish = 1;
    ASSERT_EQ(Set_Pusblish_Service_List_To_Ram(ram), 0);
    EXPECT_EQ(rig::setting("Publish Service", "Service1", ram_file), "1");
    EXPECT_EQ(rig::setting("Publish Service", "Service1", record_file), "1");
}

TEST(CloudUsers, ThePrivateRequestNamesTheUsersWithTheCodesDigest) {
    rig::set("Hardware", "serial number", "SN1", "/var/hw_serial_number");
    rig::set(service, "Wan IP", "203.0.113.7", ram_file);
    char digest[33];
    ASSERT_EQ(NAS_Hash_Hex_Ex("code9", digest, sizeof digest, 100), 0);
    char path[64];
    ASSERT_EQ(Create_Update_Private_PostFile(path, sizeof path, "code9", private_list({"a#b", "c&d$"})), 0);
    const std::string text = rig::content(path);
    EXPECT_EQ(text.substr(0, text.find("&key=")), "subfunc=set_priv\n&sn=SN1\n&mac=000000000509\n");
    EXPECT_EQ(text.substr(text.find("&ver=")),
              std::string{"&ver=1.1\n&usrlist=a%23b:"} + digest + ";c%26d%24:" + digest + "\n");
    EXPECT_EQ(Create_Update_Private_PostFile(path, sizeof path, "code9", private_list({"a;b"})), -207);
    EXPECT_EQ(Create_Update_Private_PostFile(path, sizeof path, nullptr, private_list({"ab"})), -207);

    rig::set(service, "Server Private URL", "https://relay.test/cgi-bin/privRequest.cgi", record_file);
    rig::stand_in("/sbin/curl", {.output = "<returnCode>-102</returnCode>\n"});
    EXPECT_EQ(Update_SkyRelay_DDNS_Private(path), -204);
    EXPECT_EQ(rig::commands(), rig::Lines{std::string{"/sbin/curl -4 --connect-timeout 30 --data @"} + path +
                                          " --url https://relay.test/cgi-bin/privRequest.cgi"});
    EXPECT_EQ(rig::setting(service, "Return Code", record_file), "-204");
}
