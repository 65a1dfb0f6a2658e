#include <ostra/backup.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

namespace {

constexpr char unpacked_main[] = "/tmp/etc/config/Ostra.conf";
constexpr char config_folder[] = "/mnt/HDA_ROOT/.config";
constexpr char restore_log[] = "/mnt/HDA_ROOT/.logs/sys_restore.log";

const std::pair<const char *, const char *> system_keys[] = {
    {"System", "Server Name"},
    {"System", "Web Access Port"},
    {"Stunnel", "Enable"},
    {"System", "Time Zone"},
    {"System", "Date Format Index"},
    {"NTP", "USE NTP Server"},
    {"NTP", "NTP Server IP"},
    {"NTP", "Enable NTP Server"},
    {"NTP", "Interval"},
    {"NTP", "TimeUnit"},
    {"System", "Enable Daylight Saving Time"},
    {"System", "Code Page"},
};

/// A running unit and an unpacked archive that differ in every kept item.
void lay_out(const std::string &overwrite) {
    rig::set("System Backup Restore", "Restore Overwrite", overwrite);
    rig::put("/etc/default_config/restore_migrate.conf", "");
    rig::put_folder("/mnt/HDA_ROOT/.logs");
    rig::put(std::string{config_folder} + "/old", "the old folder\n");
    for (const auto &[section, key] : system_keys) {
        rig::set(section, key, "unit");
        rig::set(section, key, "archive", unpacked_main);
    }
    rig::set("Stunnel", "Port", "archive", unpacked_main);
    rig::set("System", "show_link", "unit");
    rig::put("/etc/config/.zox_config/login/.theme", "unit\n");
    for (const char *name : {"nm.conf", "ddns.conf", "staticroute.conf", "staticroute6.conf", "nm_dhcpd.conf",
                             "if_radvd.conf", "passwd", "shadow", "group", "user_group.db"}) {
        rig::put(std::string{"/etc/config/"} + name, "unit\n");
        rig::put(std::string{"/tmp/etc/config/"} + name, "archive\n");
    }
    rig::put("/tmp/etc/config/nat.conf", "archive\n");
    rig::put("/tmp/etc/config/DST_Customized.conf", "archive\n");
    rig::put("/etc/config/.zox_config/users/ann", "unit\n");
}

std::string restored(const std::string &name) {
    return rig::content(std::string{config_folder} + "/" + name);
}

} // namespace

TEST(RestoreMerge, KeepsTheGroupsThatAreNotChosen) {
    lay_out("6");
    rig::put("/etc/config/iscsi.conf", "unit targets\n");
    EXPECT_EQ(Restore_All_Setting(), 0);
    for (const auto &[section, key] : system_keys)
        EXPECT_EQ(rig::setting(section, key, std::string{config_folder} + "/Ostra.conf"), "unit") << key;
    // What the unit lacks: an optional key stays as archived, the TLS port goes, the custom zones go.
    EXPECT_EQ(rig::setting("Stunnel", "Port", std::string{config_folder} + "/Ostra.conf"), rig::missing);
    EXPECT_EQ(rig::setting("System", "show_link", std::string{config_folder} + "/Ostra.conf"), "unit");
    EXPECT_FALSE(rig::present(std::string{config_folder} + "/DST_Customized.conf"));
    EXPECT_EQ(restored(".zox_config/login/.theme"), "unit\n");
    EXPECT_EQ(restored("nm.conf"), "archive\n");
    EXPECT_EQ(restored("passwd"), "archive\n");
    EXPECT_EQ(restored("nat.conf"), "archive\n");
    EXPECT_EQ(restored("iscsi.conf"), "unit targets\n");
    EXPECT_FALSE(rig::present(std::string{config_folder} + "/old"));
    EXPECT_EQ(rig::content(restore_log), rig::missing);

    // Everything from the archive but the network: a unit without nat.conf and without the container app
    // takes none.
    lay_out("5");
    EXPECT_EQ(Restore_All_Setting(), 0);
    EXPECT_EQ(restored("nm.conf"), "unit\n");
    EXPECT_FALSE(rig::present(std::string{config_folder} + "/nat.conf"));
    EXPECT_EQ(restored("passwd"), "archive\n");
    EXPECT_EQ(rig::setting("System", "Server Name", std::string{config_folder} + "/Ostra.conf"), "archive");

    // The container app needs its nat.conf.
    lay_out("5");
    rig::set("container-velk", "Name", "container-velk", "/etc/config/zpkg.conf");
    EXPECT_EQ(Restore_All_Setting(), 2);
    EXPECT_EQ(rig::content(restore_log),
              "copy from /etc/config/nat.conf to /tmp/etc/config/nat.conf failed.\n");
}

TEST(RestoreMerge, AllFromTheArchiveMergesNoKey) {
    lay_out("7");
    EXPECT_EQ(Restore_All_Setting(), 0);
    EXPECT_EQ(rig::setting("System", "Server Name", std::string{config_folder} + "/Ostra.conf"), "archive");
    EXPECT_EQ(restored("DST_Customized.conf"), "archive\n");
    EXPECT_EQ(restored("passwd"), "archive\n");
}

TEST(RestoreMerge, AFailedGroupSwapsNothing) {
    lay_out("3");
    rig::erase("/etc/config/passwd");
    rig::erase("/etc/config/group");
    rig::set("System Backup Restore", "Restore Overwrite", "3");
    EXPECT_EQ(Restore_All_Setting(), 4);
    EXPECT_EQ(restored("old"), "the old folder\n");
    EXPECT_EQ(rig::content(restore_log), "copy from /etc/config/passwd to /tmp/etc/config/passwd failed.\n"
                                         "copy from /etc/config/group to /tmp/etc/config/group failed.\n");

    lay_out("0");
    rig::erase(rig::main_config);
    rig::set("System Backup Restore", "Restore Overwrite", "0");
    rig::set("Stunnel", "Enable", "TRUE");
    EXPECT_EQ(Restore_All_Setting(), 1);
    EXPECT_EQ(rig::content(restore_log).substr(0, 52),
              "get [System] Server Name from config /etc/config/Ost");
    EXPECT_EQ(restored("old"), "the old folder\n");
}

TEST(RestoreMerge, MigrationsAndSettingsMustBeThere) {
    lay_out("7");
    rig::erase("/etc/default_config/restore_migrate.conf");
    EXPECT_EQ(Restore_All_Setting(), -1);
    EXPECT_EQ(rig::content(restore_log), "load config /etc/default_config/restore_migrate.conf failed.\n");

    lay_out("7");
    rig::put("/etc/default_config/restore_migrate.conf", "[v4]\nmigrate_api = /sbin/migrate --from 4\n");
    rig::stand_in("/sbin/migrate", {.status = 3});
    EXPECT_EQ(Restore_All_Setting(), -1);
    EXPECT_COMMANDS("/sbin/migrate --from 4 /tmp/etc/config");
    EXPECT_EQ(rig::content(restore_log), "migrate v4 by '/sbin/migrate --from 4' failed. (err: 768)\n");
    EXPECT_EQ(restored("old"), "the old folder\n");

    lay_out("7");
    rig::erase(rig::main_config);
    EXPECT_EQ(Restore_All_Setting(), 1);
    EXPECT_EQ(rig::content(restore_log),
              "get [System Backup Restore] Restore Overwrite from config /etc/config/Ostra.conf failed.\n");
}

TEST(RestoreMerge, AFailedSwapPutsTheOldFolderBack) {
    lay_out("7");
    rig::put("/mnt/HDA_ROOT/.config.new/stale/left", "from a failed copy\n");
    rig::put("/mnt/HDA_ROOT/.config.backup/older", "x\n");
    int renames = 0;
    rig::on_renameat([&] {
        errno = EIO;
        return ++renames == 2;
    });
    EXPECT_EQ(Restore_All_Setting(), 1);
    rig::on_renameat({});
    EXPECT_EQ(restored("old"), "the old folder\n");
    EXPECT_FALSE(rig::present("/mnt/HDA_ROOT/.config.new"));
    EXPECT_FALSE(rig::present("/mnt/HDA_ROOT/.config.backup"));

    // A copy left by a failed run does not nest inside the next one.
    rig::put("/mnt/HDA_ROOT/.config.new/stale/left", "from a failed copy\n");
    EXPECT_EQ(Restore_All_Setting(), 0);
    EXPECT_FALSE(rig::present(std::string{config_folder} + "/stale"));
    EXPECT_FALSE(rig::present(std::string{config_folder} + "/config"));
    EXPECT_EQ(restored("passwd"), "archive\n");
}
