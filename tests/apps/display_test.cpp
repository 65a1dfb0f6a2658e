#include <ostra/apps.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstdlib>
#include <sys/stat.h>

namespace {

constexpr char tool[] = "/usr/bin/alice";
constexpr char hd_script[] = "/etc/init.d/HD_Velk.sh";
constexpr char zpkg_conf[] = "/etc/config/zpkg.conf";

std::string ran(const std::string &arguments) { return std::string{tool} + " " + arguments; }

} // namespace

TEST(Display, Query) {
    rig::stand_in(tool,
                  {.script = R"(echo "Screen 0: 1920x1080"; [ -n "$FAIL" ] && echo "$FAIL" >&2; true)"});
    rig::put("/tmp/hd_query.txt", "left over from a failed run\n");
    EXPECT_EQ(rig::printed_by([] { EXPECT_EQ(HD_query(), 0); }), "Screen 0: 1920x1080\n");
    ::setenv("FAIL", "Can't open display", 1);
    EXPECT_EQ(rig::printed_by([] { EXPECT_EQ(HD_query(), -3001); }), "");
    ::setenv("FAIL", "oops", 1); // too short to be an error
    EXPECT_EQ(rig::printed_by([] { EXPECT_EQ(HD_query(), 0); }), "Screen 0: 1920x1080\n");
    ::unsetenv("FAIL");
    EXPECT_COMMANDS(ran("xrandr -q"), ran("xrandr -q"), ran("xrandr -q"));
    rig::erase(tool);
    EXPECT_EQ(HD_query(), -3002);
}

TEST(Display, ErrorFilesPlantedInTmpAreReplaced) {
    rig::stand_in(tool, {.script = R"(echo "Screen 0: 1920x1080"; echo "Can't open display" >&2)"});
    rig::put("/etc/victim", "kept\n");
    rig::put_link("/tmp/hd_query.txt", "/etc/victim");
    EXPECT_EQ(HD_query(), -3001);
    EXPECT_EQ(rig::content("/etc/victim"), "kept\n");
    EXPECT_EQ(rig::content("/tmp/hd_query.txt"), "Can't open display\n");
    rig::erase("/tmp/hd_query.txt");
    ASSERT_EQ(::mkfifo("/tmp/hd_query.txt", 0666), 0); // no one reads it: waiting for one would hang
    EXPECT_EQ(HD_query(), -3001);
}

TEST(Display, ModeAndOverscan) {
    rig::stand_in(tool, {.script = R"(case "$2" in
        --output) [ "$5" = good ] && echo "<xml><result>success</result></xml>" || echo "<result>fail</result>" ;;
        --overscan) echo "overscan $3" ;;
    esac)"});
    EXPECT_EQ(HD_set("0", "0", "0", 5), 0);
    EXPECT_COMMANDS();
    EXPECT_EQ(rig::printed_by([] { EXPECT_EQ(HD_set("HDMI-1", "good", "60", 5), 0); }), "overscan 5\n");
    EXPECT_EQ(HD_set("HDMI-1", "bad", "60", 5), -3003);
    EXPECT_EQ(HD_set("HDMI-1", "good", "|", -1), -3003);
    EXPECT_EQ(HD_set(nullptr, "good", "60", 5), -3003);
    EXPECT_COMMANDS(ran("xrandr --output HDMI-1 --mode good --rate 60"), ran("xrandr --overscan 5"),
                    ran("xrandr --output HDMI-1 --mode bad --rate 60"),
                    ran("xrandr --output HDMI-1 --mode good --rate |"));
    rig::erase(tool);
    EXPECT_EQ(HD_set("HDMI-1", "good", "60", 5), -3002);
}

TEST(Display, Vnc) {
    // The script keeps VNC's state in a file.
    rig::stand_in(hd_script, {.script = R"(case "$1" in
        VNC_IsEnable) [ -e /tmp/vnc_on ] || exit 1 ;;
        VNC_IsAvail) exit 0 ;;
        EnableVNC) [ -n "$BROKEN" ] && exit 1; touch /tmp/vnc_on ;;
        DisableVNC) rm -f /tmp/vnc_on ;;
    esac)"});
    rig::skip_sleeps();
    EXPECT_EQ(Is_HD_VNC_Avail(), 1);
    EXPECT_EQ(Is_HD_VNC_Enable(), 0);
    EXPECT_EQ(Set_HD_VNC(1), 0);
    EXPECT_EQ(Is_HD_VNC_Enable(), 1);
    EXPECT_EQ(rig::seconds_slept(), 0.0);
    EXPECT_EQ(Set_HD_VNC(2), -1);
    EXPECT_EQ(Restart_HD_VNC(), 0);
    EXPECT_EQ(rig::seconds_slept(), 0.0);
    ::setenv("BROKEN", "1", 1);
    EXPECT_EQ(Set_HD_VNC(1), -1);
    EXPECT_EQ(Restart_HD_VNC(), -1);
    ::unsetenv("BROKEN");
    rig::commands();

    // A script that does not follow at once is given two seconds.
    rig::stand_in(hd_script, {.script = R"([ "$1" = VNC_IsEnable ] && exit 1; exit 0)"});
    EXPECT_EQ(Set_HD_VNC(1), 0);
    EXPECT_NEAR(rig::seconds_slept(), 2.0, 0.01);
    EXPECT_EQ(Restart_HD_VNC(), 0);
    EXPECT_NEAR(rig::seconds_slept(), 4.0, 0.01);
    EXPECT_COMMANDS(std::string{hd_script} + " EnableVNC", std::string{hd_script} + " VNC_IsEnable",
                    std::string{hd_script} + " DisableVNC", std::string{hd_script} + " VNC_IsEnable",
                    std::string{hd_script} + " EnableVNC", std::string{hd_script} + " VNC_IsEnable");
}

TEST(Display, VncPassword) {
    for (const auto &[version, supported] :
         {std::pair{"3.2.3", 0}, std::pair{"3.2.4", 1}, std::pair{"3.10.0", 1}, std::pair{"", 0}}) {
        rig::set("HD_Velk", "Version", version, zpkg_conf);
        EXPECT_EQ(Is_VNC_Password_Support(), supported) << version;
    }

    rig::stand_in(tool, {.status = 3});
    EXPECT_EQ(Set_VNC_Password(1, std::string(65, 'p').c_str()), -1);
    EXPECT_EQ(Set_VNC_Password(1, ""), -1);
    EXPECT_EQ(Set_VNC_Password(1, nullptr), -1);
    EXPECT_EQ(Set_VNC_Password(2, "secret"), -1);
    EXPECT_COMMANDS();
    EXPECT_EQ(Set_VNC_Password(1, std::string(64, 'p').c_str()), 3);
    EXPECT_EQ(Set_VNC_Password(1, "&"), 3);
    EXPECT_EQ(Set_VNC_Password(0, nullptr), -1);
    EXPECT_COMMANDS(ran("x11vnc -c set_passwd " + std::string(64, 'p')), ran("x11vnc -c set_passwd &"),
                    ran("x11vnc -c del_passwd"));
    rig::stand_in(tool);
    EXPECT_EQ(Set_VNC_Password(0, nullptr), 0);

    EXPECT_EQ(Is_VNC_Password_Enable(), 0);
    rig::set("HD_Velk", "Install_Path", "/share/apps/HD_Velk", zpkg_conf);
    EXPECT_EQ(Is_VNC_Password_Enable(), 0);
    rig::put("/share/apps/HD_Velk/etc/HD_Velk/config/x11vnc.pass", "x");
    EXPECT_EQ(Is_VNC_Password_Enable(), 1);
}

TEST(Display, ConferenceApp) {
    rig::stand_in("/etc/init.d/Dovrin.sh", {.script = R"(echo "modes: $*"; [ "$7" = bad ] && exit 1; true)"});
    EXPECT_EQ(rig::printed_by([] { EXPECT_EQ(Dovrin_query(), 0); }),
              "modes: attach -- /opt/bin/zXrandr.py -q\n");
    EXPECT_EQ(rig::printed_by([] { EXPECT_EQ(Dovrin_set("HDMI-1", "1920x1080", "60"), 0); }), "");
    EXPECT_EQ(Dovrin_set("HDMI-1", "bad", "60"), -1);
    EXPECT_EQ(Dovrin_set("HDMI-1", nullptr, "60"), -1);
    EXPECT_COMMANDS(
        "/etc/init.d/Dovrin.sh attach -- /opt/bin/zXrandr.py -q",
        "/etc/init.d/Dovrin.sh attach -- /opt/bin/zXrandr.py --output HDMI-1 --mode 1920x1080 --rate 60",
        "/etc/init.d/Dovrin.sh attach -- /opt/bin/zXrandr.py --output HDMI-1 --mode bad --rate 60");
    rig::erase("/etc/init.d/Dovrin.sh");
    EXPECT_EQ(Dovrin_query(), -1);
}
