#include <ostra/netservices.h>

#include "netservices/render_user_page.h"
#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr char users[] = "/etc/config/vpn_user_ex.conf";
constexpr char online[] = "/var/log/pptp_online_user";
constexpr char openvpn_online[] = "/var/log/openvpn_online_user.log";

std::vector<std::string> names(VPN_USER *list, int count) {
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i)
        result.emplace_back(list[i].name);
    free(list);
    return result;
}

PPTP_ONLINE_USER connection(const char *device, int pid, const char *user, const char *client) {
    PPTP_ONLINE_USER c{};
    strcpy(c.interface, device);
    c.pid = pid;
    strcpy(c.user, user);
    strcpy(c.client_address, client);
    c.kind = 1;
    return c;
}

} // namespace

TEST(VpnUsers, ListsReadOnlyValidLinesAndPage) {
    rig::put(users, "ann:1:0\nbob:0:1:1\nbroken:1\n:1:1:1\ncarl:1:1:0\nAnna:0:0:0\ndora:2:0:0\n");
    int count = -1, error = -1, total = -1;
    VPN_USER *list = Get_VPN_User_List(&count, &error);
    ASSERT_TRUE(list);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(count, 5);
    EXPECT_EQ(list[0].l2tp, 0) << "a missing fourth field is no L2TP right";
    EXPECT_EQ(list[1].openvpn, 1);
    EXPECT_EQ(list[4].pptp, 1) << "any non-zero number is the right";
    EXPECT_EQ(names(list, count), (std::vector<std::string>{"ann", "bob", "carl", "Anna", "dora"}));

    list = Get_VPN_User_List_For_Filter(2, 3, nullptr, &total, &count, &error);
    EXPECT_EQ(names(list, count), (std::vector<std::string>{"bob", "carl"}));
    EXPECT_EQ(total, 5);
    list = Get_VPN_User_List_For_Filter(2, 2, "AN", &total, &count, &error);
    EXPECT_EQ(names(list, count), (std::vector<std::string>{"Anna"}));
    EXPECT_EQ(total, 2);
    for (auto [first, last] : {std::pair{-1, 2}, {3, 2}, {0, -1}}) {
        EXPECT_EQ(Get_VPN_User_List_For_Filter(first, last, nullptr, &total, &count, &error), nullptr);
        EXPECT_EQ(error, -2104);
    }

    EXPECT_EQ(Is_VPN_User("carl"), 1);
    EXPECT_EQ(Is_VPN_User("broken"), 0);
    EXPECT_EQ(Is_OpenVPN_User_Enable("bob"), 1);
    EXPECT_EQ(Is_OpenVPN_User_Enable("nobody"), 0);
    VPN_USER *one = Get_One_VPN_User_List("bob");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->l2tp, 1);
    free(one);
    EXPECT_EQ(Get_One_VPN_User_List(nullptr), nullptr);

    rig::put(users, "");
    list = Get_VPN_User_List(&count, &error);
    EXPECT_TRUE(list) << "an empty list is an empty array";
    EXPECT_EQ(count, 0);
    free(list);
    rig::erase(users);
    EXPECT_EQ(Get_VPN_User_List(&count, &error), nullptr);
    EXPECT_EQ(error, -2101);
}

TEST(VpnUsers, ThePageSelectorCountsAmongTheMatches) {
    const std::vector<std::string_view> list{"ann", "bob", "Joanna", "carl", "anton"};
    const auto all = ostra::select_user_page(list, 0, 0, "");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->taken, (std::vector<size_t>{0, 1, 2, 3, 4}));
    const auto matching = ostra::select_user_page(list, 2, 3, "AN");
    ASSERT_TRUE(matching);
    EXPECT_EQ(matching->taken, (std::vector<size_t>{2, 4}));
    EXPECT_EQ(matching->total, 3);
    EXPECT_FALSE(ostra::select_user_page(list, 4, 2, ""));
}

TEST(VpnUsers, AddEditAndEnableKeepTheFileWhole) {
    rig::put(users, "ann:1:0:0\n");
    const std::string long_name(70, 'x');
    EXPECT_EQ(Add_One_VPN_User(long_name.c_str(), 1, 1, 5), 0);
    EXPECT_EQ(Add_One_VPN_User(long_name.c_str(), 0, 0, 0), -2106) << "the cut name is looked up";
    EXPECT_EQ(Add_One_VPN_User("ann", 0, 0, 0), -2106);
    EXPECT_EQ(rig::content(users), "ann:1:0:0\n" + std::string(63, 'x') + ":1:1:1\n");
    rig::put(users, "ann:1:0:0");
    EXPECT_EQ(Add_One_VPN_User("bob", 0, 1, 0), 0);
    EXPECT_EQ(rig::content(users), "ann:1:0:0\nbob:0:1:0\n") << "a last line without its line feed gets one";
    for (const char *bad : {"", "eve:1:1:1", "eve\nmallory"})
        EXPECT_EQ(Add_One_VPN_User(bad, 1, 1, 1), -2105) << bad;
    EXPECT_EQ(Add_One_VPN_User(nullptr, 1, 1, 1), -2105);

    rig::put(users, "junk\nann:1:0:0\nbob:0:0:0\nbad\n");
    EXPECT_EQ(Edit_One_VPN_User("bob", 0, 1, 0), 0);
    EXPECT_EQ(rig::content(users), "ann:1:0:0\nbob:0:1:0\nbad\n") << "drops bad lines above only";
    EXPECT_EQ(Edit_One_VPN_User("nobody", 1, 1, 1), -2107);
    EXPECT_EQ(Edit_One_VPN_User(nullptr, 1, 1, 1), -2105);
    EXPECT_EQ(Enable_One_VPN_User_PPTP("bob"), 0);
    EXPECT_EQ(Enable_One_VPN_User_PPTP("carl"), 0);
    EXPECT_EQ(rig::content(users), "ann:1:0:0\nbob:1:1:0\nbad\ncarl:1:0:0\n");

    const std::string before = rig::content(users);
    rig::on_renameat([] {
        errno = EIO;
        return true;
    });
    EXPECT_EQ(Edit_One_VPN_User("ann", 0, 0, 0), -1);
    rig::on_renameat({});
    EXPECT_EQ(rig::content(users), before);
    rig::erase(users);
    EXPECT_EQ(Edit_One_VPN_User("ann", 0, 0, 0), -2101);
}

TEST(VpnUsers, RemovingAUserEndsEveryConnectionOfIt) {
    rig::stand_ins({"/bin/kill", "/etc/openvpn/kick.sh", "/usr/sbin/l2tp_ipsec_util"});
    rig::fact("Packages", "ZL2TP-IPsecServer", "TRUE");
    rig::put(users, "ann:1:1:1\nbob:1:0:0\n");
    rig::put(online, "ppp0:100:ann:a:b:10.0.0.5:1:1:5\nppp1:0:ann:a:b:10.0.0.6:1:1:5\n"
                     "ppp2:300:bob:a:b:10.0.0.7:1:1:5\nppp3:400:ann:a:b:10.0.0.8:1:1:5\n");
    rig::put(openvpn_online, "x|1|ann|10.8.0.6:5000|10.8.0.6\ny|2|ann|10.8.0.7:5000|10.8.0.7\n");
    rig::journal();
    EXPECT_EQ(Remove_VPN_User("ann"), 0);
    EXPECT_EQ(rig::content(users), "bob:1:0:0\n");
    EXPECT_COMMANDS("/bin/kill -9 100", "/bin/kill -9 400", "/etc/openvpn/kick.sh 10.8.0.6:5000",
                    "/etc/openvpn/kick.sh 10.8.0.7:5000",
                    "/usr/sbin/l2tp_ipsec_util --remove_users name=ann");
    EXPECT_EQ(rig::content(online), "ppp2:300:bob:a:b:10.0.0.7:1:1:5\n") << "process id 0 is never killed";
    EXPECT_EQ(rig::journal().size(), 3u);

    rig::put(online, "ppp5:500:carl:a:b:c:1:1:5\n");
    EXPECT_EQ(Remove_VPN_User("carl"), -2107) << "a user without a line still loses its connections";
    EXPECT_COMMANDS("/bin/kill -9 500", "/usr/sbin/l2tp_ipsec_util --remove_users name=carl");
    EXPECT_EQ(Remove_VPN_User(nullptr), -2107);
}

TEST(VpnUsers, ConnectionsAreAddedUpdatedAndLogged) {
    rig::put(online, "ppp8:80:eve:a:b:c:1:1:5");
    rig::journal();
    EXPECT_EQ(Add_PPTP_Online_User(connection("ppp0", 0, "ann", "192.0.2.7")), 0);
    PPTP_ONLINE_USER l2tp = connection("ppp1", 77, "bob", "192.0.2.8");
    l2tp.kind = 2;
    EXPECT_EQ(Add_PPTP_Online_User(l2tp), 0);
    EXPECT_EQ(Add_PPTP_Online_User(connection("ppp2", 1, "a:b", "c")), -2107);
    const rig::Lines logged = rig::journal();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0], "SendConnToLogEngine 0 ann 192.0.2.7 --- 10 10 PPTP");
    EXPECT_EQ(logged[1], "SendConnToLogEngine 0 bob 192.0.2.8 --- 10 10 L2TP");

    PPTP_ONLINE_USER update{};
    strcpy(update.interface, "ppp0");
    update.pid = 4242;
    strcpy(update.address1, "10.0.0.1");
    update.kind = 7;
    EXPECT_EQ(Update_PPTP_Online_User(update), 0);
    strcpy(update.interface, "ppp9");
    EXPECT_EQ(Update_PPTP_Online_User(update), -2107);

    EXPECT_EQ(Remove_PPTP_Online_User("ppp8"), 0) << "the line that had no line feed stays whole";
    rig::journal();
    int count = 0, error = 0;
    PPTP_ONLINE_USER *list = Get_PPTP_Online_User_List(&count, &error);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(list[0].pid, 4242);
    EXPECT_STREQ(list[0].user, "ann");
    EXPECT_STREQ(list[0].address1, "10.0.0.1");
    EXPECT_EQ(list[0].kind, 1) << "the stored kind stays";
    EXPECT_EQ(list[0].online, 1);
    EXPECT_GT(list[0].connect_time, 0);
    EXPECT_EQ(list[1].kind, 2);
    free(list);

    rig::stand_in("/bin/kill", {.status = 1});
    EXPECT_EQ(Kill_PPTP_Online_User("ppp0"), 1 << 8);
    EXPECT_EQ(IS_PPTP_ONLINE_USER_AND_KILL("bob"), 0) << "an L2TP connection is not PPTP";
    EXPECT_EQ(Remove_PPTP_Online_User("ppp1"), 0);
    EXPECT_EQ(rig::journal(), (rig::Lines{"SendConnToLogEngine 0 bob 192.0.2.8 --- 10 11 L2TP"}));
    EXPECT_EQ(Remove_PPTP_Online_User("ppp1"), -2107);
    EXPECT_EQ(Kill_PPTP_Online_User(nullptr), -2107);
    rig::erase(online);
    EXPECT_EQ(Kill_PPTP_Online_User("ppp0"), -2101);
    EXPECT_EQ(Get_PPTP_Online_User_List(&count, &error), nullptr);
    EXPECT_EQ(error, -2101);
    EXPECT_EQ(count, 0);
}

TEST(VpnUsers, OpenvpnConnectionsAreListedAndKicked) {
    rig::stand_in("/etc/openvpn/kick.sh", {.status = 3});
    rig::put(openvpn_online, "client1|9|ann|10.8.0.6:5000|10.8.0.6\nbad|line\n");
    int count = 0, error = 0;
    OPENVPN_ONLINE_USER *list = Get_OPENVPN_Online_User_List(&count, &error);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(list[0].name, "client1");
    EXPECT_EQ(list[0].number, 9);
    EXPECT_STREQ(list[0].connection_address, "10.8.0.6:5000");
    EXPECT_STREQ(list[0].address, "10.8.0.6");
    free(list);
    EXPECT_EQ(Remove_OPENVPN_Online_User("-x"), 3 << 8);
    EXPECT_EQ(IS_OPENVPN_ONLINE_USER_AND_KILL("ann"), 1);
    EXPECT_EQ(IS_OPENVPN_ONLINE_USER_AND_KILL("bob"), 0);
    EXPECT_COMMANDS("/etc/openvpn/kick.sh -x", "/etc/openvpn/kick.sh 10.8.0.6:5000");
    EXPECT_EQ(Remove_OPENVPN_Online_User(nullptr), -2107);
}

TEST(VpnUsers, TheL2tpToolGetsTheUsersThatMayConnect) {
    rig::stand_in("/usr/sbin/l2tp_ipsec_util");
    EXPECT_EQ(Is_L2TP_Installed(), 0);
    EXPECT_EQ(Init_L2TP_User_Conf(), -1);
    EXPECT_EQ(Kill_L2TP_Online("ppp0"), -1);
    EXPECT_COMMANDS();
    rig::fact("Packages", "ZL2TP-IPsecServer", "TRUE");
    rig::fact("Disabled Accounts", "bob", "TRUE");
    rig::fact("Expired Accounts", "carl", "TRUE");
    rig::put(users, "ann:0:0:1\nbob:0:0:1\ncarl:1:1:1\ndora:1:1:0\neve:0:0:1\n");
    EXPECT_EQ(Is_L2TP_Installed(), 1);
    EXPECT_EQ(Init_L2TP_User_Conf(), 0);
    EXPECT_EQ(Is_L2TP_Online_User_And_Kill("ann"), 0);
    EXPECT_EQ(Kill_L2TP_Online("ppp3"), 0);
    EXPECT_COMMANDS("/usr/sbin/l2tp_ipsec_util --remove_all_users",
                    "/usr/sbin/l2tp_ipsec_util --add_users name=ann",
                    "/usr/sbin/l2tp_ipsec_util --add_users name=eve",
                    "/usr/sbin/l2tp_ipsec_util --remove_online_user_by_name name=ann",
                    "/usr/sbin/l2tp_ipsec_util --remove_online_user_by_ifname ifname=ppp3");
}
