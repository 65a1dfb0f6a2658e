/*
 * Drives the TFTP settings calls and compares the server file they lead to, byte for byte. Values
 * go through the setters into the stored settings, read_tftp_conf gathers them into a TFTP_CONF,
 * and create_tftpd_conf writes that record out, so a changed setting reaches the file only after
 * another read and create. The rendering step is also tested alone on hand-made records. The last
 * test follows the start and stop commands, and since each command check covers only what ran
 * after the previous one, the order of the calls matters.
 */
#include <ostra/sharing.h>

#include "sharing/render_tftp.h"
#include "tests/rig/test.h"

#include <cstring>

namespace {

constexpr char opentftpd_ini[] = "/etc/opentftpd.ini";
constexpr char section[] = "TFTP Server";

} // namespace

TEST(Tftp, WritesTheServersFile) {
    rig::add_share("Boot", {.path = "/share/DATA1/Boot"});
    EXPECT_EQ(Set_TFTP_HOME("Boot"), 1);
    TFTP_CONF conf;
    read_tftp_conf(&conf);
    EXPECT_EQ(create_tftpd_conf(conf), 0);
    // No subfolder is set yet, so the home is the share path, a slash and an empty name, which
    // explains the trailing slash. Port 69, read=Y and the rest are the defaults for settings that
    // were not stored.
    EXPECT_EQ(rig::content(opentftpd_ini), "[PORT]\n69\n\n[LISTEN-ON]\n\n[HOME]\n/share/DATA1/Boot/\n\n"
                                           "[LOGGING]\nAll\n\n[ALLOWED-CLIENTS]\n\n"
                                           "[TFTP-OPTIONS]\nusername=admin\nread=Y\noverwrite=N\nwrite=N\n");

    EXPECT_EQ(Set_TFTP_Allowed_mode(1), 1);
    EXPECT_EQ(Set_TFTP_Range(TFTP_RANGE_START, "10.0.0.1"), 1);
    EXPECT_EQ(Set_TFTP_Range(TFTP_RANGE_END, "10.0.0.9"), 1);
    // 5 is neither the start nor the end selector, so the setter answers 0, where its successes
    // answer 1.
    EXPECT_EQ(Set_TFTP_Range(5, "x"), 0);
    EXPECT_EQ(Set_TFTP_HOME_subfolder("pxe"), 1);
    EXPECT_EQ(Set_TFTP_Write(1), 1);
    EXPECT_EQ(Set_TFTP_Read(0), 1);
    EXPECT_EQ(Set_TFTP_PORT(1069), 1);
    read_tftp_conf(&conf);
    EXPECT_STREQ(conf.Home, "/share/DATA1/Boot/pxe");
    EXPECT_EQ(create_tftpd_conf(conf), 0);
    EXPECT_EQ(rig::content(opentftpd_ini), "[PORT]\n1069\n\n[LISTEN-ON]\n\n[HOME]\n/share/DATA1/Boot/pxe\n\n"
                                           "[LOGGING]\nAll\n\n[ALLOWED-CLIENTS]\n10.0.0.1-10.0.0.9\n\n"
                                           "[TFTP-OPTIONS]\nusername=admin\nread=N\noverwrite=N\nwrite=Y\n");

    EXPECT_EQ(Set_TFTP_Allowed_mode(0), 1);
    read_tftp_conf(&conf);
    // The record is reused from the earlier read and still holds the old start address, although
    // both stored ends are empty once the mode is back at 0.
    EXPECT_STREQ(conf.StartRange, "10.0.0.1");
    EXPECT_EQ(rig::setting(section, "Start Range"), "");
    EXPECT_EQ(rig::setting(section, "End Range"), "");

    const rig::ReadOnly system{"/etc"};
    // With /etc read-only the file cannot be written, which this call reports as 2 rather than as
    // a negative errno.
    EXPECT_EQ(create_tftpd_conf(conf), 2);
}

TEST(Tftp, RendersTheClientRangeAndPermissionsFromTheRecord) {
    struct Case {
        int allowed_mode, write, overwrite;
        bool readable;
        const char *clients, *options;
    };
    // Only mode 1 prints the range. Modes 0 and 2 leave the section empty although both addresses
    // are filled in, so its text is just the blank line that closes it.
    for (const Case &c : {Case{0, 0, 0, true, "\n", "read=Y\noverwrite=N\nwrite=N\n"},
                          Case{1, 1, 0, false, "10.0.0.1-10.0.0.9\n\n", "read=N\noverwrite=N\nwrite=Y\n"},
                          Case{2, 0, 1, true, "\n", "read=Y\noverwrite=Y\nwrite=N\n"}}) {
        // Fields not named here start as zero. The read permission is not taken from the record
        // but passed to render_tftp as its second argument.
        TFTP_CONF conf{.Port = 69, .AllowedMode = c.allowed_mode, .Write = c.write, .Overwrite = c.overwrite};
        std::strcpy(conf.Home, "/share/Boot");
        std::strcpy(conf.StartRange, "10.0.0.1");
        std::strcpy(conf.EndRange, "10.0.0.9");
        EXPECT_EQ(ostra::render_tftp(conf, c.readable),
                  std::string{"[PORT]\n69\n\n[LISTEN-ON]\n\n[HOME]\n/share/Boot\n\n[LOGGING]\nAll\n\n"
                              "[ALLOWED-CLIENTS]\n"} +
                      c.clients + "[TFTP-OPTIONS]\nusername=admin\n" + c.options);
    }
}

TEST(Tftp, GettersZeroTheirBuffersAndGiveBackWhatWasSet) {
    char buffer[16];
    // The filler shows that a getter clears the whole buffer, not just its first byte, even when
    // it refuses the selector, as it does for 2.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(Get_TFTP_Range(2, buffer, sizeof buffer), -1);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '\0'));
    Get_TFTP_Range(TFTP_RANGE_END, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "0.0.0.0");
    EXPECT_EQ(Get_TFTP_HOME_subfolder(nullptr, 4), -1);

    const struct {
        int (*set)(const char *);
        int (*get)(char *, int);
        const char *value;
    } texts[] = {{Set_TFTP_HOME, Get_TFTP_HOME, "Boot"},
                 {Set_TFTP_HOME_subfolder, Get_TFTP_HOME_subfolder, "pxe"},
                 {Set_TFTP_LOG, Get_TFTP_LOG, "Logs"},
                 {Set_TFTP_LOG_subfolder, Get_TFTP_LOG_subfolder, "tftp"}};
    // Each getter must first turn the filler into an empty string, which proves that it writes
    // something for an unset value, and then return exactly what its setter stored.
    for (const auto &[set, get, value] : texts) {
        std::memset(buffer, 'x', sizeof buffer);
        get(buffer, sizeof buffer);
        EXPECT_STREQ(buffer, "") << value;
        EXPECT_EQ(set(value), 1) << value;
        get(buffer, sizeof buffer);
        EXPECT_STREQ(buffer, value);
    }

    const struct {
        int (*set)(int);
        int (*get)();
        int unset, value;
    } numbers[] = {
        {Set_TFTP_PORT, Get_TFTP_PORT, 69, 1069},     {Set_TFTP_Allowed_mode, Get_TFTP_Allowed_mode, 0, 1},
        {Set_TFTP_save_log, Get_TFTP_save_log, 0, 1}, {Set_TFTP_Read, Get_TFTP_Read, 1, 0},
        {Set_TFTP_Write, Get_TFTP_Write, 0, 1},       {Set_TFTP_Overwrite, Get_TFTP_Overwrite, 0, 1}};
    // Each value differs from the unset default, so a setter that stored nothing would be noticed.
    // Read is the one switch that is on by default, hence its pair 1, 0.
    for (const auto &[set, get, unset, value] : numbers) {
        EXPECT_EQ(get(), unset) << value;
        EXPECT_EQ(set(value), 1);
        EXPECT_EQ(get(), value);
    }
}

TEST(Tftp, ReloadStartsOrStopsTheServer) {
    rig::stand_ins({"/etc/init.d/opentftp.sh", "/sbin/pidof"});
    rig::add_share("Boot", {.path = "/share/DATA1/Boot"});
    Set_TFTP_HOME("Boot");
    // The service is off by default, so a reload stops it and answers 0, but it still writes the
    // server file and stores the switch as FALSE.
    EXPECT_EQ(Reload_TFTP_Config(), 0);
    EXPECT_COMMANDS("/etc/init.d/opentftp.sh stop");
    EXPECT_EQ(rig::setting(section, "Enable"), "FALSE");
    EXPECT_TRUE(rig::present(opentftpd_ini));

    EXPECT_EQ(Enable_TFTP(1), 0);
    EXPECT_EQ(Is_TFTP_Enable(), 1);
    EXPECT_EQ(Reload_TFTP_Config(), 1);
    EXPECT_EQ(is_tftp_started(), 1);
    // Enable_TFTP and the reload each restart the server, which gives two restarts, and the
    // process lookup follows them.
    EXPECT_COMMANDS("/etc/init.d/opentftp.sh restart", "/etc/init.d/opentftp.sh restart",
                    "/sbin/pidof opentftpd");

    rig::erase(opentftpd_ini);
    rig::add_share("Homes", {.path = "%H"});
    // None of these gives a usable home: no share, an unknown share, a subfolder that climbs out
    // of its share, and a share whose path is Samba's home variable rather than a fixed folder.
    // The reload then stops the server and writes no file, but the stored switch stays on.
    for (const auto &[share, folder] : {std::pair{"", ""}, {"Gone", ""}, {"Boot", "../.."}, {"Homes", ""}}) {
        Set_TFTP_HOME(share);
        Set_TFTP_HOME_subfolder(folder);
        EXPECT_EQ(Reload_TFTP_Config(), 0);
        EXPECT_COMMANDS("/etc/init.d/opentftp.sh stop");
        EXPECT_FALSE(rig::present(opentftpd_ini));
        EXPECT_EQ(Is_TFTP_Enable(), 1);
    }

    // A script that exits with 1 makes both helpers answer 0.
    rig::stand_in("/etc/init.d/opentftp.sh", {.status = 1});
    EXPECT_EQ(restart_tftp(), 0);
    EXPECT_EQ(stop_tftp(), 0);
    const rig::ReadOnly settings;
    EXPECT_EQ(Enable_TFTP(0), -EIO);
}
