/*
 * Tests the settings and switches of one media server and the commands sent to the zDmcAgent
 * program. The first test works on a key=value file and checks how reads fall back and which
 * writes are refused. The second replaces the agent with a script that echoes its arguments, then
 * compares both the text printed to the caller and the recorded command lines. A command that
 * cannot be carried out prints a fixed failure document and returns -1.
 */
#include <ostra/apps.h>
#include <ostra/system/identity.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cerrno>

namespace {

constexpr char agent[] = "/usr/bin/zDmcAgent";
constexpr char zdms_conf[] = "/etc/config/MyUPnPMediaSvr.conf";
constexpr char failure[] = "<root><Status>fail</Status></root>\n";

} // namespace

TEST(MediaServers, ServerSettingsAndSwitches) {
    rig::put(zdms_conf, "friendly_name=\nport=9000\n");
    rig::set("System", "Server Name", "UNIT7");
    char buf[64] = "x";
    EXPECT_EQ(Get_ZDMS_Name(buf, sizeof buf), 0);
    // The stored name is empty, so the system's server name is used and the result is 0, the
    // length of what was stored.
    EXPECT_STREQ(buf, "UNIT7");
    EXPECT_EQ(Get_ZDMS_Setting("port", "1", buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "9000");
    // The result is the full stored length even when the buffer is too small: size 3 holds "90"
    // and the terminator, yet 4 is returned.
    EXPECT_EQ(Get_ZDMS_Setting("port", "1", buf, 3), 4);
    EXPECT_STREQ(buf, "90");
    EXPECT_LT(Get_ZDMS_Setting("missing", nullptr, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "");
    EXPECT_LT(Get_ZDMS_Setting("missing", "fallback", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "fallback");

    // These setters return non-zero on success and 0 on refusal, the reverse of Enable_ZDMS below.
    EXPECT_NE(Set_ZDMS_Name("Living room"), 0);
    EXPECT_NE(Set_ZDMS_Setting("port", "9100"), 0);
    EXPECT_EQ(rig::content(zdms_conf), "friendly_name = Living room\nport = 9100\n");
    EXPECT_EQ(Get_ZDMS_Name(buf, sizeof buf), 11);
    EXPECT_STREQ(buf, "Living room");
    // A line break in a key or value could start a new line or section in the file, so such writes
    // are refused and the content stays as it was.
    EXPECT_EQ(Set_ZDMS_Setting("bad\nkey", "1"), 0);
    EXPECT_EQ(Set_ZDMS_Setting("port", "1\n[x]"), 0);
    EXPECT_EQ(Set_ZDMS_Setting(nullptr, "1"), 0);
    EXPECT_EQ(rig::content(zdms_conf), "friendly_name = Living room\nport = 9100\n");

    EXPECT_EQ(Is_ZDMS_Enabled(), 0);
    EXPECT_EQ(Enable_ZDMS(1), 0);
    EXPECT_EQ(rig::setting("DMS", "ENABLE", "/etc/config/medialibrary.conf"), "1");
    EXPECT_EQ(Is_ZDMS_Enabled(), 1);
    EXPECT_EQ(Is_ZDMC_Enabled(), 0);
    rig::set("DMC", "ENABLE", "1", "/etc/config/medialibrary.conf");
    EXPECT_EQ(Is_ZDMC_Enabled(), 1);
    {
        rig::ReadOnly config;
        EXPECT_EQ(Enable_ZDMS(0), -EIO);
    }

    rig::skip_sleeps();
    // For stopDMS the failed comparison makes the script exit with 1. The start must still run,
    // and its exit code 2 is the one returned, as a raw wait status.
    rig::stand_in("/etc/init.d/StartMediaService.sh", {.script = R"([ "$1" = startDMS ] && exit 2)"});
    EXPECT_EQ(Restart_ZDMS(), 2 << 8);
    EXPECT_NEAR(rig::seconds_slept(), 1.0, 0.01);
    EXPECT_COMMANDS("/etc/init.d/StartMediaService.sh stopDMS", "/etc/init.d/StartMediaService.sh startDMS");
}

TEST(MediaServers, ControllerCommands) {
    // Each argument is printed on a line of its own, so the output shows how the command was
    // split.
    rig::stand_in(agent,
                  {.script = R"(echo "<root>"; for a; do echo " <arg>$a</arg>"; done; echo "</root>")"});
    std::string printed = rig::printed_by([] { EXPECT_EQ(ZDMC_Cmd(1, 0, nullptr, nullptr, nullptr), 0); });
    EXPECT_EQ(printed, "<root>\n <arg>-c</arg>\n <arg>list</arg>\n</root>\n");

    // Numbers outside the known commands run nothing, so "list" is the one command recorded
    // afterwards.
    EXPECT_EQ(rig::printed_by([] { EXPECT_EQ(ZDMC_Cmd(25, 0, nullptr, nullptr, nullptr), -1); }), failure);
    EXPECT_EQ(rig::printed_by([] { EXPECT_EQ(ZDMC_Cmd(0, 0, nullptr, nullptr, nullptr), -1); }), failure);
    EXPECT_COMMANDS(std::string{agent} + " -c list");

    (void)rig::printed_by([] {
        // A negative volume is dropped from the command, and so are the one-character uuids and
        // paths in the calls below.
        EXPECT_EQ(ZDMC_Cmd(8, 0, "uuid:1", nullptr, "-3"), 0);
        EXPECT_EQ(ZDMC_Cmd(8, 0, "u", "/", "30"), 0);
        EXPECT_EQ(ZDMC_Cmd(7, 6, nullptr, nullptr, "1"), 0);
        // The blanks and both kinds of quotes must reach the agent unchanged and within one
        // argument.
        EXPECT_EQ(ZDMC_Cmd(23, 5, "uuid:1", "/share/Music/it's \"a\" song.mp3", nullptr), 0);
        EXPECT_EQ(ZDMC_Cmd(24, 1, "|", "&", "5"), 0);
    });
    EXPECT_COMMANDS(
        std::string{agent} + " -c setVolume --uuid uuid:1", std::string{agent} + " -c setVolume --vol 30",
        std::string{agent} + " -c setMute --mute 1",
        std::string{agent} +
            " -c setPlayMode --playMode SHUFFLE_NOREPEAT --uuid uuid:1 --filePath '/share/Music/it's "
            "\"a\" song.mp3'",
        std::string{agent} + " -c setAvTransportUrl --playMode NORMAL");

    rig::stand_in(agent, {.status = 1});
    EXPECT_EQ(rig::printed_by([] { EXPECT_EQ(ZDMC_Cmd(20, 0, "uuid:2", nullptr, nullptr), -1); }), failure);
    // A missing agent gives the caller the same answer as one that exits with an error.
    rig::erase(agent);
    EXPECT_EQ(rig::printed_by([] { EXPECT_EQ(ZDMC_Cmd(20, 0, "uuid:2", nullptr, nullptr), -1); }), failure);
    EXPECT_EQ(rig::printed_by(ZDMC_XML_Failure), failure);
}
