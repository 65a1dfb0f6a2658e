#include <ostra/system.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstring>
#include <filesystem>

namespace {

constexpr char mac_file[] = "/sys/class/net/eth0/address";

std::string journal_text() {
    std::string text;
    for (const std::string &line : rig::journal())
        text += line + "\n";
    return text;
}

} // namespace

TEST(FactoryReset, AdministratorPasswordComesFromTheMacAddress) {
    rig::stand_in("/usr/bin/passwd");
    rig::put(mac_file, "00:11:32:aa:bb:cc\n");
    rig::put("/root/.config/auth.conf", "secret");
    EXPECT_EQ(System_Reset_Admin(), 0);
    EXPECT_COMMANDS("/usr/bin/passwd -p 001132AABBCC admin");
    EXPECT_JOURNAL("Change_Samba_User_Passwd admin", "Stop_2SV_Service admin",
                   "Remove_Ztoken_DB_by_User admin");
    EXPECT_FALSE(rig::present("/root/.config/auth.conf"));

    rig::stand_in("/usr/bin/passwd", {.status = 3});
    EXPECT_EQ(System_Reset_Admin(), 3);
    EXPECT_COMMANDS("/usr/bin/passwd -p 001132AABBCC admin");
    EXPECT_JOURNAL("Stop_2SV_Service admin", "Remove_Ztoken_DB_by_User admin");
}

TEST(FactoryReset, AnUnreadableOrEmptyMacGivesTheFallbackPassword) {
    rig::stand_in("/usr/bin/passwd");
    EXPECT_EQ(System_Reset_Admin(), 0);
    rig::put(mac_file, "");
    EXPECT_EQ(System_Reset_Admin(), 0);
    rig::put(mac_file, "\n");
    EXPECT_EQ(System_Reset_Admin(), 0);
    EXPECT_COMMANDS("/usr/bin/passwd -p 000000000000 admin", "/usr/bin/passwd -p 000000000000 admin",
                    "/usr/bin/passwd -p 000000000000 admin");
    EXPECT_LACKS(journal_text(), "000000000000");
}

TEST(FactoryReset, HardwareSwitchesAndAccountFiles) {
    {
        const rig::Replacements counted{rig::main_config};
        EXPECT_EQ(System_Reset_Hardware(), 0);
        EXPECT_EQ(counted.count(), 1);
    }
    EXPECT_EQ(rig::setting("Misc", "Disk StandBy Timeout"), "30");
    EXPECT_EQ(rig::setting("Misc", "Buzzer Warning Enable"), "TRUE");
    EXPECT_EQ(rig::setting("Misc", "Power Supply"), "1");
    rig::set("Misc", "Buzzer", "FALSE");
    {
        const rig::ReadOnly settings;
        EXPECT_EQ(System_Reset_Hardware(), -EIO);
    }

    const std::string passwd = "admin:x:0:0::/root:/bin/sh\nbob:x:500:100::/tmp:/bin/sh\n";
    rig::put("/etc/default_config/passwd", passwd);
    rig::put("/etc/default_config/smbpasswd", "admin:0:XXXX\n");
    EXPECT_EQ(System_Reset_User_Group(), 0);
    EXPECT_EQ(rig::content("/etc/passwd"), passwd);
    EXPECT_EQ(rig::content("/etc/config/smbpasswd"), "admin:0:XXXX\n");
    EXPECT_JOURNAL("SMB_Reset_User_Group");
}

TEST(FactoryReset, OneShareOpenToEveryoneIsLeft) {
    rig::add_share("Old");
    rig::add_share("Older");
    NAS_SHARE_INFO share{};
    std::strcpy(share.name, "Public");
    std::strcpy(share.path, "/share/Public");
    EXPECT_EQ(System_Reset_Network_Share(&share), 0);
    const std::string conf = rig::content(rig::smb_config);
    EXPECT_LACKS(conf, "[Old]");
    EXPECT_HAS(conf, "[Public]");
    EXPECT_HAS(rig::setting("Public", "write list", rig::smb_config), "everyone");
    EXPECT_HAS(rig::setting("Public", "invalid users", rig::smb_config), "guest");
    EXPECT_EQ(System_Reset_Network_Share(nullptr), -EINVAL);

    NAS_SHARE_INFO unended = share;
    std::memset(unended.name, 'N', sizeof unended.name);
    EXPECT_EQ(System_Reset_Network_Share(&unended), -EINVAL);
    EXPECT_HAS(rig::content(rig::smb_config), "[Public]");
}

TEST(FactoryReset, CertificateAndServices) {
    rig::stand_ins({"/etc/init.d/stunnel.sh", "/etc/init.d/dhcpd.sh"});
    EXPECT_EQ(__Restore_Cert_File(), -1);
    rig::put("/etc/stunnel/stunnel.pem.temp", "saved");
    EXPECT_EQ(__Restore_Cert_File(), 0);
    EXPECT_EQ(rig::content("/etc/stunnel/stunnel.pem"), "saved");
    EXPECT_EQ(__Restart_Stunnel(), 0);
    EXPECT_EQ(System_Stop_Service(), 0);
    EXPECT_COMMANDS("/etc/init.d/stunnel.sh restart", "/etc/init.d/dhcpd.sh stop");
}

TEST(FactoryReset, TheWholeUnitGoesBackButKeepsWhetherItWasConfigured) {
    rig::stand_ins({"/etc/init.d/stunnel.sh", "/sbin/config_cache_util", "/etc/init.d/hostname.sh",
                    "/etc/init.d/init_disk.sh", "/usr/bin/passwd", "/usr/local/apache/bin/php",
                    "/etc/init.d/network.sh", "/usr/bin/zcloud_cli", "/etc/init.d/smb.sh"});
    rig::set("MISC", "Configured", "TRUE");
    rig::set("System", "Server Name", "Attic");
    rig::set("SAMBA4", "domain", "HOME");
    rig::put("/etc/default_config/Ostra.conf", "[System]\nServer Name = Ostra\n[MISC]\nConfigured = FALSE\n");
    rig::put("/etc/default_config/apache-extra.conf", "factory extra\n");
    rig::put("/etc/default_config/apache/httpd.conf", "factory\n");
    rig::put("/etc/config/apache/httpd.conf", "live\n");
    rig::put("/etc/config/other.conf", "mine\n");
    rig::put("/etc/config/.zox_config/state", "x");
    rig::put("/etc/config/.kept", "x");
    rig::put("/tmp/apache/stale.conf", "stale\n");
    rig::put("/mnt/HDA_ROOT/.inited/photos.zpkg", "");
    rig::put("/mnt/HDA_ROOT/.inited/keep.txt", "");
    rig::put("/mnt/HDA_ROOT/update_pkg/helpdesk.bin", "echo ran >/tmp/helpdesk.ran\n");

    EXPECT_EQ(System_Reset_All(), 0);
    EXPECT_EQ(rig::setting("MISC", "Configured"), "TRUE");
    EXPECT_EQ(rig::setting("MISC", "System Started"), "TRUE");
    EXPECT_EQ(rig::setting("System", "Server Name"), "Ostra");
    EXPECT_EQ(rig::content("/etc/config/apache/httpd.conf"), "live\n");
    EXPECT_EQ(rig::content("/etc/config/apache/apache-extra.conf"), "factory extra\n");
    EXPECT_FALSE(rig::present("/etc/config/apache/stale.conf"));
    EXPECT_FALSE(rig::present("/etc/config/other.conf"));
    EXPECT_FALSE(rig::present("/etc/config/.zox_config"));
    EXPECT_TRUE(rig::present("/etc/config/.kept"));
    EXPECT_FALSE(rig::present("/tmp/apache"));
    EXPECT_FALSE(rig::present("/mnt/HDA_ROOT/.inited/photos.zpkg"));
    EXPECT_TRUE(rig::present("/mnt/HDA_ROOT/.inited/keep.txt"));

    const rig::Lines ran = rig::await_commands(10);
    ASSERT_EQ(ran.size(), 10U);
    EXPECT_EQ(ran.front(), "/usr/bin/zcloud_cli -u");
    EXPECT_NE(std::find(ran.begin(), ran.end(), "/etc/init.d/smb.sh reinstall_samba"), ran.end());
    EXPECT_NE(std::find(ran.begin(), ran.end(), "/etc/init.d/hostname.sh reset"), ran.end());
    EXPECT_NE(std::find(ran.begin(), ran.end(), "/usr/local/apache/bin/php /sbin/vhost_cmd.php --reset-all"),
              ran.end());
    EXPECT_NE(std::find(ran.begin(), ran.end(), "/etc/init.d/network.sh reset_network_config_to_default"),
              ran.end());
    EXPECT_HAS(journal_text(), "Settings reset");
    EXPECT_TRUE(rig::eventually([] { return rig::present("/tmp/helpdesk.ran"); }));
}

TEST(FactoryReset, TheArchivedWebConfigurationIsUnpackedWhereNoOtherUserCanAddToIt) {
    rig::stand_ins({"/etc/init.d/stunnel.sh", "/sbin/config_cache_util", "/etc/init.d/hostname.sh",
                    "/etc/init.d/init_disk.sh", "/usr/bin/passwd", "/usr/local/apache/bin/php",
                    "/etc/init.d/network.sh"});
    // Another user fills the shared name in /tmp while the archive is unpacked.
    rig::stand_in("/bin/tar", {.script = R"(mkdir -p /tmp/apache/conf "$4/apache/conf" &&
                                           echo planted >/tmp/apache/conf/planted.conf &&
                                           echo archived >"$4/apache/conf/httpd.conf")"});
    rig::put("/mnt/HDA_ROOT/update_pkg/apache_php5.tgz", "");
    rig::put("/etc/config/apache/httpd.conf", "live\n");

    EXPECT_EQ(System_Reset_All(), 0);
    EXPECT_EQ(rig::content("/etc/config/apache/httpd.conf"), "archived\n");
    EXPECT_FALSE(rig::present("/etc/config/apache/planted.conf"));
    for (const auto &entry : std::filesystem::directory_iterator{"/tmp"})
        EXPECT_FALSE(entry.path().filename().string().starts_with(".factory_reset")) << entry.path();
}

TEST(FactoryReset, NetworkSettingsAreResetByTheNetworkLayer) {
    rig::stand_ins({"/etc/init.d/dhcpd.sh", "/etc/init.d/thttpd.sh", "/etc/init.d/stunnel.sh"});
    rig::stand_in("/etc/init.d/thttpd.sh", {.status = 1});
    rig::set("System", "Lan Access", "FALSE");
    EXPECT_EQ(System_Reset_Network(0), 0);
    EXPECT_EQ(rig::setting("System", "Lan Access"), "TRUE");
    const rig::Lines ran = rig::commands();
    EXPECT_NE(std::find(ran.begin(), ran.end(), "/etc/init.d/dhcpd.sh stop"), ran.end());
}

TEST(FactoryReset, AnEditionWithoutTheMediaConsoleKeepsTheHomeFeatureOff) {
    rig::stand_ins({"/etc/init.d/stunnel.sh", "/sbin/config_cache_util", "/etc/init.d/hostname.sh",
                    "/etc/init.d/init_disk.sh", "/usr/bin/passwd", "/usr/local/apache/bin/php",
                    "/etc/init.d/network.sh", "/etc/init.d/rsyncd.sh", "/etc/init.d/ftp.sh",
                    "/etc/init.d/twonkymedia.sh"});
    rig::put("/etc/default_config/Ostra.conf", "[System]\nRsync Support = TRUE\n[FTP]\nEnable = TRUE\n");
    rig::set("OPTION", "HomeFeature", "1", "/var/.application.conf");

    EXPECT_EQ(System_Reset_All(), 0);
    EXPECT_EQ(rig::setting("DISABLE", "HomeFeature", "/var/.application.conf"), "1");
    EXPECT_EQ(rig::setting("DISABLE", "musics", "/etc/config/.funcSwitch.conf"), "1");
    EXPECT_EQ(rig::setting("System", "Rsync Support"), "FALSE");
    EXPECT_EQ(rig::setting("FTP", "Enable"), "FALSE");
    const rig::Lines ran = rig::commands();
    EXPECT_NE(std::find(ran.begin(), ran.end(), "/etc/init.d/rsyncd.sh stop"), ran.end());
    EXPECT_NE(std::find(ran.begin(), ran.end(), "/etc/init.d/ftp.sh stop"), ran.end());

    // With the console the feature is switched on, and the file services are left alone.
    rig::fact("Packages", "Vontara", "TRUE");
    EXPECT_EQ(System_Reset_All(), 0);
    EXPECT_EQ(rig::setting("DISABLE", "HomeFeature", "/var/.application.conf"), "0");
    EXPECT_EQ(rig::setting("System", "Rsync Support"), "TRUE");
    const rig::Lines again = rig::commands();
    EXPECT_EQ(std::find(again.begin(), again.end(), "/etc/init.d/rsyncd.sh stop"), again.end());
}
