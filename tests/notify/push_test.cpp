#include <ostra/notify.h>
#include <ostra/system/identity.h>

#include "tests/rig/test.h"

#include <cstring>
#include <fmt/format.h>

namespace {

constexpr char users_conf[] = "/etc/config/push_notify_user.conf";
constexpr char tool[] = "/usr/local/bin/zcloud_system_push_notification_tool";

/// The cloud service's libraries, where the loader looks for them, with these devices paired.
void pair_devices(const std::string &devices) {
    for (const char *name : {"libskr.so", "libzcloud.so"})
        rig::put(std::string{"/usr/lib/"} + name, rig::content(std::string{STAND_IN_FOLDER} + "/" + name),
                 0755);
    rig::put("/tmp/receivers", devices);
}

std::vector<char> names(std::initializer_list<std::string> users) {
    std::vector<char> slots(users.size() * 33, 'x');
    size_t at = 0;
    for (const std::string &user : users) {
        std::memset(slots.data() + at, 0, 33);
        std::memcpy(slots.data() + at, user.data(), std::min<size_t>(user.size(), 33));
        at += 33;
    }
    return slots;
}

std::string version() {
    char text[32];
    Get_System_Version(text, sizeof text);
    return text;
}

} // namespace

TEST(Push, SettingsAndTheSwitchesOfUsers) {
    EXPECT_EQ(Get_Push_Notification_FW_Update(), 1);
    EXPECT_EQ(Set_Push_Notification_FW_Update(0), 0);
    EXPECT_EQ(Get_Push_Notification_FW_Update(), 0);
    EXPECT_EQ(Get_Push_Notification_Level(), 0);
    EXPECT_NE(Set_Push_Notification_Level(2), 0);
    EXPECT_EQ(Get_Push_Notification_Level(), 2);

    EXPECT_EQ(Get_Push_Notification_Enabled("ann"), 1);
    EXPECT_EQ(Get_Device_Default_Enabled_By_User("ann"), 1);
    const std::vector<char> users = names({"ann", "bob"});
    EXPECT_EQ(Set_Push_Notification_Enabled_User(users.data(), 2, 0), 2);
    EXPECT_EQ(rig::mode_of(users_conf), 0600);
    EXPECT_EQ(rig::setting("bob", "Enabled", users_conf), "FALSE");
    EXPECT_EQ(Get_Push_Notification_Enabled("ann"), 0);
    EXPECT_EQ(Set_Push_Notification_Enabled_User(users.data(), 1, 1), 1);
    EXPECT_EQ(Get_Push_Notification_Enabled("ann"), 1);
    rig::set("ann", "Enabled", "", users_conf);
    EXPECT_EQ(Get_Push_Notification_Enabled("ann"), 1);
    EXPECT_EQ(Set_Device_Default_Enabled_By_User("bob", 2), 0);
    EXPECT_EQ(Get_Device_Default_Enabled_By_User("bob"), 0);
    EXPECT_EQ(Set_Device_Default_Enabled_By_User("bob", 1), 0);
    EXPECT_EQ(rig::setting("bob", "Device Default Enable", users_conf), "TRUE");

    // A name that would end its section's header, or that fills its slot, changes nothing.
    const std::string before = rig::content(users_conf);
    const std::vector<char> odd = names({"carl", "x]\nEnabled=TRUE"});
    EXPECT_EQ(Set_Push_Notification_Enabled_User(odd.data(), 2, 1), -1);
    const std::vector<char> full = names({std::string(33, 'd')});
    EXPECT_EQ(Set_Push_Notification_Enabled_User(full.data(), 1, 1), -1);
    EXPECT_EQ(Set_Device_Default_Enabled_By_User("e]", 1), -1);
    EXPECT_EQ(Set_Device_Default_Enabled_By_User(nullptr, 1), -1);
    EXPECT_EQ(Set_Push_Notification_Enabled_User(nullptr, 1, 1), -1);
    EXPECT_EQ(rig::content(users_conf), before);
    EXPECT_EQ(Set_Push_Notification_Enabled_User(nullptr, 0, 1), 0);

    const rig::ReadOnly settings;
    EXPECT_EQ(Set_Push_Notification_Enabled_User(users.data(), 2, 1), -1);
    EXPECT_EQ(Set_Device_Default_Enabled_By_User("bob", 0), -1);
    EXPECT_EQ(Set_Push_Notification_FW_Update(1), -1);
    EXPECT_EQ(Set_Push_Notification_Level(1), 0);
}

TEST(Push, NotifiesTheDevicesOfSwitchedOnAdministrators) {
    rig::stand_in(tool);
    rig::add_user("ann", 1000, 0);
    rig::add_user("bob", 1001, 100);
    // Without the cloud service nothing is sent.
    EXPECT_EQ(Send_Push_Notification("x", 1), -1);
    EXPECT_COMMANDS();
    pair_devices("admin id-a1\nbob id-b1\nann id-n1\nadmin id-a2\n");
    const std::string sent = fmt::format("{} send -o 4 -p 'Disk & full' -r {}", tool, version());
    EXPECT_EQ(Send_Push_Notification("Disk & full", 1), 0);
    EXPECT_COMMANDS(sent + " -a id-a1,id-a2,id-n1");

    const std::vector<char> admin = names({"admin"});
    Set_Push_Notification_Enabled_User(admin.data(), 1, 0);
    EXPECT_EQ(Send_Push_Notification("Disk & full", 1), 0);
    EXPECT_COMMANDS(sent + " -a id-n1");
    rig::put("/tmp/receivers", "bob id-b1\n");
    EXPECT_EQ(Send_Push_Notification("Disk & full", 1), 0);
    EXPECT_COMMANDS(sent);

    EXPECT_EQ(Send_Push_Notification("", 1), -1);
    EXPECT_EQ(Send_Push_Notification(nullptr, 1), -1);
    EXPECT_COMMANDS();
}

TEST(Push, RunsTheToolForPairingIdsAndWaitsForIt) {
    rig::stand_in(tool, {.status = 3, .script = "sleep 0.2; echo done >/tmp/ran"});
    char ids[3 * 65] = "first";
    std::strcpy(ids + 65, "second");
    std::memset(ids + 130, 'z', 65);
    EXPECT_EQ(Send_Push_Notification_By_Pair_Ids(ids, 2, "-|", 2), 0);
    EXPECT_EQ(rig::content("/tmp/ran"), "done\n");
    EXPECT_EQ(Send_Push_Notification_By_Pair_Ids(ids, 3, "m", 0), 0);
    EXPECT_EQ(Send_Push_Notification_By_Pair_Ids(nullptr, 2, "m", 7), 0);
    EXPECT_EQ(Send_Push_Notification_Test_Custom_Msg_By_Ids(ids, 1, "&", 1), 0);
    const std::string start = fmt::format("{} send -o ", tool);
    const std::string end = fmt::format(" -r {}", version());
    EXPECT_COMMANDS(start + "3 -p -| " + end.substr(1) + " -a first,second",
                    start + "1 -p m" + end + " -a first,second," + std::string(64, 'z').substr(0, 0),
                    start + "1 -p m" + end, start + "4 -p &" + end + " -a first");

    EXPECT_EQ(Send_Push_Notification_By_Pair_Ids(ids, 2, "", 1), 0);
    EXPECT_EQ(Send_Push_Notification_By_Pair_Ids(ids, 2, nullptr, 1), 0);
    EXPECT_COMMANDS();
    rig::erase(tool);
    EXPECT_EQ(Send_Push_Notification_By_Pair_Ids(ids, 2, "m", 1), -1);

    rig::stand_in(tool);
    rig::put("/etc/default_config/Ostra.conf", "[System]\nModel = ZX-4\n");
    char model[32];
    Get_Display_Model_Name(model, sizeof model);
    EXPECT_EQ(Send_Push_Notification_Test_Msg_By_Ids(nullptr, 0), 0);
    EXPECT_COMMANDS(
        fmt::format("{}4 -p 'Test notification from [{}]: This is a test notification sent by NAS ({}).'{}",
                    start, model, model, end));
    EXPECT_STREQ(model, "ZX-4");
    rig::erase("/etc/default_config/Ostra.conf");
    EXPECT_EQ(Send_Push_Notification_Test_Msg_By_Ids(nullptr, 0), -1);
}

TEST(Push, ReadsTheCloudServicesIdentifiers) {
    rig::stand_in("/usr/sbin/get_zcloud_host", {.output = "https://push.example/n \t\nsecond line\n"});
    rig::stand_in("/usr/local/bin/zcloud_cli", {.output = "token-123\n"});
    rig::stand_in(tool,
                  {.script = "[ \"$1\" = get_source_id ] && echo 'source id: src-9 extra';"
                             "[ \"$1\" = get_app_id ] && [ \"$5\" = dev1 ] && echo \"app id: app-$3\""});
    char buffer[64];
    EXPECT_EQ(Get_Push_Notification_Browser_Notification_Url(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "https://push.example/n");
    EXPECT_EQ(Get_Push_Notification_Browser_Notification_Url(buffer, 9), 0);
    EXPECT_STREQ(buffer, "https://");
    EXPECT_EQ(Get_Push_Notification_Auth_Token(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "token-123");
    EXPECT_EQ(Get_Push_Notification_Source_Id(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "src-9");
    EXPECT_EQ(Get_Push_Notification_Receiver_App_Id(2, "dev1", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "app-2");
    EXPECT_EQ(Get_Push_Notification_Receiver_App_Id(2, "-other", buffer, sizeof buffer), -1);
    EXPECT_COMMANDS("/usr/sbin/get_zcloud_host -n notification", "/usr/sbin/get_zcloud_host -n notification",
                    "/usr/local/bin/zcloud_cli -t", std::string{tool} + " get_source_id",
                    std::string{tool} + " get_app_id -o 2 -d dev1",
                    std::string{tool} + " get_app_id -o 2 -d -other");

    EXPECT_EQ(Get_Push_Notification_Source_Device_Id(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    rig::set("ZAVO ID Service", "DEVICE ID", "dev-77", "/etc/config/zid.conf");
    EXPECT_EQ(Get_Push_Notification_Source_Device_Id(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "dev-77");

    rig::erase("/usr/local/bin/zcloud_cli");
    EXPECT_EQ(Get_Push_Notification_Auth_Token(buffer, sizeof buffer), -1);
    EXPECT_EQ(Get_Push_Notification_Auth_Token(nullptr, 8), -1);
    EXPECT_EQ(Get_Push_Notification_Source_Device_Id(nullptr, 8), -1);
}
