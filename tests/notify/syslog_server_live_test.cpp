#include <ostra/notify.h>

#include "tests/rig/test.h"

#include <cstring>

namespace {

constexpr char rsyslogd[] = "/usr/sbin/rsyslogd";
constexpr char real_rsyslogd[] = "/usr/local/sbin/rsyslogd.real";

/// Puts the real rsyslogd behind a wrapper that gives it only what version 8 takes: "-N1 -f" and the file,
/// with the channel actions written in its own syntax.
void wrap_rsyslogd() {
    // The daemon is copied away first, since the wrapper written next takes its path.
    ASSERT_EQ(
        rig::shell(std::string{"mkdir -p /usr/local/sbin && cp "} + rsyslogd + " " + real_rsyslogd).status,
        0);
    // The loop keeps the argument after "-f", and sed turns " $filter0;" into "
    // :omfile:$filter0;". The daemon's status is saved before rm, so that the script exits with
    // the verdict and not with the result of the clean-up.
    rig::put(rsyslogd,
             std::string{"#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = -f ] && file=$2; shift; done\n"
                         "sed 's/ \\$\\([A-Za-z0-9_]*\\);/ :omfile:$\\1;/' \"$file\" >\"$file.v8\"\n"} +
                 real_rsyslogd + " -N1 -f \"$file.v8\"\nstatus=$?\nrm -f \"$file.v8\"\nexit $status\n",
             0755);
}

SYSLOG_SERVER_FILTER filter(const char *name, const char *expression) {
    SYSLOG_SERVER_FILTER made{.enable = 1};
    std::strcpy(made.name, name);
    std::strcpy(made.log_file, "/share/Public/hosts.log");
    std::strcpy(made.expression, expression);
    return made;
}

} // namespace

TEST(SyslogServerLive, RsyslogdAcceptsTheTrialAndRejectsABadExpression) {
    wrap_rsyslogd();
    SYSLOG_SERVER_FILTER hosts = filter("filter0", "$fromhost-ip == '10.0.0.5' and $msg contains 'error'");
    SYSLOG_SERVER_SETTING setting{.kernel_log = 1,
                                  .tcp_enable = 1,
                                  .tcp_port = 1514,
                                  .udp_enable = 1,
                                  .udp_port = 1514,
                                  .log_file_size = 50,
                                  .filters = &hosts};
    EXPECT_EQ(Test_Syslog_Server_Setting(&setting), 0);
    EXPECT_EQ(Test_Syslog_Server_One_Filter(&hosts), 0);

    SYSLOG_SERVER_FILTER broken = filter("filter1", "$msg containz 'x'");
    EXPECT_NE(Test_Syslog_Server_One_Filter(&broken), 0);
    // One bad filter in the list fails the setting that passed above.
    hosts.next = &broken;
    EXPECT_NE(Test_Syslog_Server_Setting(&setting), 0);
    EXPECT_EQ(rig::names_in("/tmp"), rig::Lines{});
}
