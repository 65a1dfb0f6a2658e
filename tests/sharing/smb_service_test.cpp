#include <ostra/sharing.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char user_list[] = "/etc/config/USB_QUICK_SHARE_USER";
constexpr char group_list[] = "/etc/config/USB_QUICK_SHARE_GROUP";

void smbd_runs(bool running) {
    rig::stand_in("/sbin/pidof", {.status = running ? 0 : 1, .output = running ? "41 42\n" : ""});
}

} // namespace

TEST(SmbService, IsSwitchedThroughItsScriptOrTheCluster) {
    rig::stand_in("/etc/init.d/smb.sh");
    smbd_runs(false);
    EXPECT_EQ(Is_Samba_Enabled(), 1);
    EXPECT_EQ(Enable_Samba(0), 0);
    EXPECT_EQ(Is_Samba_Enabled(), 0);
    EXPECT_EQ(Enable_Samba(1), 0);
    EXPECT_COMMANDS("/etc/init.d/smb.sh stop", "/sbin/pidof smbd", "/etc/init.d/smb.sh restart");

    smbd_runs(true);
    rig::fact("Cluster", "Enable", "TRUE");
    EXPECT_EQ(Enable_Samba(1), 0);
    EXPECT_EQ(Enable_Samba(0), 0);
    EXPECT_COMMANDS("/sbin/pidof smbd", "/sbin/pidof smbd");
    EXPECT_JOURNAL("HA_Stop_Services_By_Pacemaker 0");
}

TEST(SmbService, ReportsWhatWentWrong) {
    rig::stand_in("/etc/init.d/smb.sh", {.status = 1});
    {
        const rig::ReadOnly settings;
        EXPECT_EQ(Enable_Samba(0), -EIO);
        EXPECT_EQ(Set_USB_Quick_Access_Mode3_List(nullptr, 0), -EIO);
        EXPECT_COMMANDS();
    }
    EXPECT_EQ(Enable_Samba(0), -1);
    EXPECT_EQ(Set_USB_Quick_Access_Mode(2, nullptr), -EIO);
    EXPECT_EQ(Refresh_Samba(), -1);
}

TEST(SmbService, RefreshSignalsTheDaemons) {
    rig::stand_ins({"/etc/init.d/smb.sh", "/bin/kill"});
    smbd_runs(true);
    EXPECT_EQ(Refresh_Samba(), 0);
    EXPECT_COMMANDS("/sbin/pidof smbd", "/sbin/pidof smbd", "/sbin/pidof smbd", "/bin/kill -HUP 41 42",
                    "/sbin/pidof nmbd", "/bin/kill -HUP 41 42", "/sbin/pidof mdssd-master",
                    "/bin/kill -HUP 41 42", "/etc/init.d/smb.sh usb 4");

    rig::set("USB_QUICK_SHARE", "Enable", "0");
    Refresh_Samba();
    EXPECT_EQ(rig::commands().back(), "/bin/kill -HUP 41 42");
    EXPECT_EQ(Get_USB_Quick_Access_Mode(), 0);
}

TEST(SmbService, StoresTheCharacterSetOfACodePage) {
    for (const auto &[page, charset] : {std::pair{"999", "UTF8"}, {"861", "ISO8859-1"}, {"950", "CP950"}}) {
        EXPECT_EQ(set_samba_codepage(page), 1);
        EXPECT_EQ(rig::setting("global", "dos charset", rig::smb_config), charset);
    }
    EXPECT_EQ(set_samba_codepage("1\\"), 0);
}

TEST(QuickAccess, FlagsAModeChangeWhileItRuns) {
    rig::stand_in("/etc/init.d/smb.sh", {.script = "test -e /tmp/USB_QA_set_mode_lock || exit 1"});
    EXPECT_EQ(Set_USB_Quick_Access_Mode(3, "|"), 0);
    EXPECT_COMMANDS("/etc/init.d/smb.sh usb 3 |");
    EXPECT_FALSE(rig::present("/tmp/USB_QA_set_mode_lock"));

    rig::put_link("/tmp/USB_QA_set_mode_lock", "/etc/nologin");
    EXPECT_EQ(Set_USB_Quick_Access_Mode(3, nullptr), 0);
    EXPECT_FALSE(rig::present("/etc/nologin"));
}

TEST(QuickAccess, ListsGoOutAndComeBack) {
    EXPECT_EQ(Get_USB_Quick_Access_Mode3_List(nullptr, 0), 2);
    rig::put(user_list, "admin\nHOME\\ann\nbob\n");
    rig::set("LDAP", "Enable", "TRUE");
    USB_QA_ENTRY entries[4];
    EXPECT_EQ(Get_USB_Quick_Access_Mode3_List(entries, 2), 2);
    ASSERT_EQ(Get_USB_Quick_Access_Mode3_List(entries, 4), 4);

    rig::skip_sleeps();
    rig::put("/tmp/USB_QA_set_mode_lock", "");
    EXPECT_EQ(Set_USB_Quick_Access_Mode3_List(entries, 4), 4);
    EXPECT_EQ(rig::seconds_slept(), 10);
    EXPECT_EQ(rig::content(user_list), "admin\nHOME\\ann\n?\\bob\n");
    EXPECT_EQ(rig::content(group_list), "administrators\n");

    for (const USB_QA_ENTRY &forged : {USB_QA_ENTRY{USB_QA_USER, "--", "ann\nguest"},
                                       USB_QA_ENTRY{USB_QA_USER, "--", "CORP\\Administrator"}})
        EXPECT_EQ(Set_USB_Quick_Access_Mode3_List(&forged, 1), -EIO) << forged.name;
    EXPECT_EQ(rig::content(user_list), "admin\nHOME\\ann\n?\\bob\n");
    EXPECT_EQ(rig::content(group_list), "administrators\n");
}

TEST(SmbService, TheDebuggingLogInTmpIsWrittenOnlyIntoAFileOfItsOwn) {
    oolog("first");
    EXPECT_EQ(rig::content("/tmp/oolog"), ">first<\n");
    // Anyone may put something of their own at that name first.
    const struct {
        const char *planted;
        std::function<void()> plant;
    } cases[] = {
        {"a link", [] { rig::put_link("/tmp/oolog", "/tmp/kept"); }},
        {"a FIFO that nobody reads", [] { ASSERT_EQ(mkfifo("/tmp/oolog", 0666), 0); }},
        {"another user's file",
         [] {
             rig::put("/tmp/oolog", "", 0666);
             ASSERT_EQ(chown("/tmp/oolog", 1000, 100), 0);
         }},
    };
    for (const auto &planted : cases) {
        SCOPED_TRACE(planted.planted);
        rig::put("/tmp/kept", "precious");
        rig::erase("/tmp/oolog");
        planted.plant();
        oolog("second");
        EXPECT_EQ(rig::content("/tmp/kept"), "precious");
        if (planted.planted == std::string_view{"another user's file"}) {
            EXPECT_EQ(rig::content("/tmp/oolog"), "");
        }
    }
}
