/*
 * Checks how syslog server settings and filters are read from their file, stored there, switched
 * with the service script and tried out with rsyslogd. Scripts stand in for both programs, so a
 * test can choose their exit status and compare the commands that were run. Most tests seed or
 * write the configuration, call the library and then compare the returned structures or the file
 * itself. The trial tests keep a copy of the generated configuration, and the last test compares
 * that text in full without running anything.
 */
#include <ostra/notify.h>
#include <ostra/platform/locks.h>

#include "notify/render_syslog_server.h"
#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace {

constexpr char conf[] = "/etc/config/syslog_server.conf";
constexpr char rsyslogd[] = "/usr/sbin/rsyslogd";
constexpr char trial_copy[] = "/tmp/trial.conf";

// Frees the setting through the library's own call also when an ASSERT returns from the test
// early.
struct FreeSetting {
    void operator()(SYSLOG_SERVER_SETTING *setting) const { Free_Syslog_Server_Setting(setting); }
};
using SettingPtr = std::unique_ptr<SYSLOG_SERVER_SETTING, FreeSetting>;

// Starting from an empty structure leaves next null and the flags that are not passed at 0. The
// texts must fit their arrays, because strcpy does not check the length.
SYSLOG_SERVER_FILTER filter(const char *name, const char *log_file, const char *expression, int enable = 1) {
    SYSLOG_SERVER_FILTER made{};
    std::strcpy(made.name, name);
    std::strcpy(made.log_file, log_file);
    std::strcpy(made.expression, expression);
    made.enable = enable;
    return made;
}

/// An rsyslogd that keeps the trial file it was asked to check.
void checking_rsyslogd(int status = 0) {
    rig::stand_in(rsyslogd, {.status = status, .script = std::string{"cp \"$7\" "} + trial_copy});
}

} // namespace

TEST(SyslogServer, ReadsFiltersByItsOwnRules) {
    rig::put(conf, "[Global]\nEnable = TRUE\n"
                   "  [ filter3 ]\nEnable = true\nExpr = $msg contains 'x'\r\nLog-file=/share/x.log\n"
                   "[FILTER1]x]\nuse GLOBAL log = yes\nmunual-edit = TRUE\nno pair here\n"
                   "[Other]\nEnable = TRUE\n[filter2]\nUse global log = false\n[Global]\nEnable = FALSE\n");
    // Starts at 99 so that a count that was never stored would show.
    unsigned count = 99;
    SYSLOG_SERVER_FILTER *list = Read_Syslog_Server_Filter(&count);
    // Of the six headers, the three whose names begin with "filter", in either case, are counted.
    // The list keeps the order of the file: filter3, FILTER1]x, filter2.
    ASSERT_EQ(count, 3U);
    EXPECT_STREQ(list->name, "filter3");
    EXPECT_EQ(list->enable, 1);
    // The carriage return before the line break does not become part of the value.
    EXPECT_STREQ(list->expression, "$msg contains 'x'");
    EXPECT_STREQ(list->log_file, "/share/x.log");
    EXPECT_EQ(list->use_global_log, 0);
    const SYSLOG_SERVER_FILTER *second = list->next;
    // The name runs to the last bracket of the line, so "[FILTER1]x]" gives "FILTER1]x".
    EXPECT_STREQ(second->name, "FILTER1]x");
    // This section has no Enable key, and the TRUE of the filter before it must not carry over.
    EXPECT_EQ(second->enable, 0);
    EXPECT_EQ(second->use_global_log, 1);
    EXPECT_EQ(second->manual_edit, 1);
    EXPECT_STREQ(second->next->name, "filter2");
    EXPECT_EQ(second->next->use_global_log, 0);
    EXPECT_EQ(second->next->next, nullptr);
    Free_Syslog_Server_Filter(list);

    rig::put(conf, "[filter0]\nExpr = " + std::string(3000, 'e') + "\n");
    list = Read_Syslog_Server_Filter(&count);
    // An expression that is too long is cut, not refused: 1024 of the 3000 characters remain.
    EXPECT_EQ(std::strlen(list->expression), 1024U);
    Free_Syslog_Server_Filter(list);

    rig::erase(conf);
    EXPECT_EQ(Read_Syslog_Server_Filter(&count), nullptr);
    EXPECT_EQ(count, 0U);
    // The count is optional, so a null pointer is accepted.
    EXPECT_EQ(Read_Syslog_Server_Filter(nullptr), nullptr);
}

TEST(SyslogServer, AMissingFileReadsAsDefaults) {
    SettingPtr setting{Get_Syslog_Server_Setting()};
    ASSERT_TRUE(setting);
    EXPECT_EQ(setting->enable, 0);
    EXPECT_EQ(setting->tcp_port, 514);
    EXPECT_EQ(setting->udp_port, 514);
    EXPECT_EQ(setting->log_file_size, 50);
    EXPECT_STREQ(setting->log_file_path, "messages");
    EXPECT_STREQ(setting->log_file_share, "Public");
    EXPECT_EQ(setting->filter_count, 0U);
    EXPECT_EQ(setting->filters, nullptr);
    EXPECT_EQ(Is_Syslog_Server_Enable(), 0);

    // The default share depends on smb.conf: once Download has a path there, it takes the place of
    // Public.
    rig::set("Download", "path", "/share/Download", "/etc/config/smb.conf");
    setting.reset(Get_Syslog_Server_Setting());
    EXPECT_STREQ(setting->log_file_share, "Download");
}

TEST(SyslogServer, SettingsAreStoredInOneStepAfterTheServiceIsSwitched) {
    rig::stand_in("/etc/init.d/rsyslog.sh");
    // The later filter is made first because the earlier one points to it. Both stay on the stack
    // and belong to the test.
    SYSLOG_SERVER_FILTER second = filter("filter5", "/share/b.log", "$msg contains 'b'", 0);
    SYSLOG_SERVER_FILTER first = filter("filter2", "/share/a.log", "$msg contains 'a'");
    first.next = &second;
    // filter_count is left at 0, yet two filters are read back below, so storing follows the next
    // pointers and not the count.
    SYSLOG_SERVER_SETTING setting{.enable = 1,
                                  .kernel_log = 1,
                                  .tcp_enable = 1,
                                  .tcp_port = 1514,
                                  .udp_enable = 0,
                                  .udp_port = 5514,
                                  .log_file_size = 20,
                                  .log_file_path = "syslog",
                                  .log_file_share = "Logs",
                                  .alert_mail = 1,
                                  .alert_mail_severity = 3,
                                  .filters = &first};
    {
        // Counts how often the file is replaced within this block. A count of one means that the
        // settings and both filters arrive together, and a reader never meets half of them.
        const rig::Replacements replaced{conf};
        EXPECT_EQ(Set_Syslog_Server_Setting(&setting), 0);
        EXPECT_EQ(replaced.count(), 1);
    }
    // Comparing the commands also empties the record, which the later check for no commands relies
    // on.
    EXPECT_COMMANDS("/etc/init.d/rsyslog.sh start");
    SettingPtr read{Get_Syslog_Server_Setting()};
    EXPECT_EQ(read->enable, 1);
    EXPECT_EQ(read->kernel_log, 1);
    EXPECT_EQ(read->tcp_port, 1514);
    EXPECT_EQ(read->udp_enable, 0);
    // The port is stored even though UDP is switched off.
    EXPECT_EQ(read->udp_port, 5514);
    EXPECT_EQ(read->log_file_size, 20);
    EXPECT_STREQ(read->log_file_path, "syslog");
    EXPECT_STREQ(read->log_file_share, "Logs");
    EXPECT_EQ(read->alert_mail, 1);
    EXPECT_EQ(read->alert_mail_severity, 3);
    ASSERT_EQ(read->filter_count, 2U);
    EXPECT_STREQ(read->filters->name, "filter2");
    EXPECT_STREQ(read->filters->expression, "$msg contains 'a'");
    EXPECT_EQ(read->filters->enable, 1);
    EXPECT_EQ(read->filters->next->enable, 0);
    // Flags that are 0 are written out as FALSE and not left away.
    EXPECT_EQ(rig::setting("filter2", "Munual-edit", conf), "FALSE");
    EXPECT_EQ(rig::setting("filter2", "Use global log", conf), "FALSE");

    const std::string before = rig::content(conf);
    // The name becomes a section header, where a bracket or a line break would change the
    // structure of the file and an empty name would name no section. The bad filter is the second
    // of the list, so a refusal must come before the first one is stored.
    for (const char *name : {"bad]name", "", "two\nlines"}) {
        std::strcpy(second.name, name);
        EXPECT_EQ(Set_Syslog_Server_Setting(&setting), -EIO) << name;
        EXPECT_EQ(Set_Syslog_Server_One_Filter(&second), -EIO) << name;
    }
    std::strcpy(second.name, "filter5");
    // Fills the array to its last byte, so that the text has no terminating null. The name is
    // valid again by now, which leaves the log file as the reason for the refusal.
    std::memset(second.log_file, 'x', sizeof second.log_file);
    EXPECT_EQ(Set_Syslog_Server_Setting(&setting), -EIO);
    EXPECT_EQ(Set_Syslog_Server_Setting(nullptr), -EIO);
    // The refused calls left the file as it was and, as the next check shows, never reached the
    // service script.
    EXPECT_EQ(rig::content(conf), before);
    EXPECT_COMMANDS();

    // Drops the filters, as the unterminated log file would be refused before the write is tried.
    // The port differs from the stored 1514, so there is something to write.
    setting.filters = nullptr;
    setting.tcp_port = 99;
    const rig::ReadOnly settings;
    EXPECT_EQ(Set_Syslog_Server_Setting(&setting), -EIO);
    EXPECT_EQ(Enable_Syslog_Server(0), -EIO);
    // Both commands ran although both calls failed: the script comes first, and the failing write
    // does not undo it.
    EXPECT_COMMANDS("/etc/init.d/rsyslog.sh start", "/etc/init.d/rsyslog.sh stop");
}

TEST(SyslogServer, SwitchesRunTheScriptFirst) {
    rig::stand_in("/etc/init.d/rsyslog.sh", {.status = 3});
    // The script's exit status comes back in the form of a wait status, 3 << 8 = 768. A failing
    // script does not keep the switch from being stored, as the next line shows.
    EXPECT_EQ(Enable_Syslog_Server(1), 3 << 8);
    EXPECT_EQ(Is_Syslog_Server_Enable(), 1);
    EXPECT_EQ(Syslog_Server_Reload(), 3 << 8);
    EXPECT_EQ(Syslog_Server_Restart(), 3 << 8);
    EXPECT_EQ(Enable_Syslog_Server(0), 3 << 8);
    EXPECT_EQ(Is_Syslog_Server_Enable(), 0);
    EXPECT_COMMANDS("/etc/init.d/rsyslog.sh start", "/etc/init.d/rsyslog.sh reload",
                    "/etc/init.d/rsyslog.sh restart", "/etc/init.d/rsyslog.sh stop");
}

TEST(SyslogServer, FiltersTakeTheFirstFreeOfTenSections) {
    // The name given here is not used, because the section that the filter lands in names it.
    const SYSLOG_SERVER_FILTER added = filter("ignored", "/share/a.log", "$msg contains 'a'");
    EXPECT_EQ(Add_Syslog_Server_One_Filter(&added), 0);
    EXPECT_EQ(rig::setting("filter0", "Log-file", conf), "/share/a.log");
    // A single key is enough to make a section count as taken, so the next filter goes to filter2.
    rig::set("filter1", "Log-file", "/share/taken.log", conf);
    EXPECT_EQ(Add_Syslog_Server_One_Filter(&added), 0);
    EXPECT_EQ(rig::setting("filter2", "Expr", conf), "$msg contains 'a'");
    EXPECT_EQ(Remove_Syslog_Server_One_Filter("filter0"), 0);
    // Fills the gap at filter0. Sections 0 to 2 are then in use, and the loop takes the remaining
    // seven, 3 to 9.
    EXPECT_EQ(Add_Syslog_Server_One_Filter(&added), 0);
    for (int slot = 3; slot < 10; ++slot)
        EXPECT_EQ(Add_Syslog_Server_One_Filter(&added), 0);
    const std::string full = rig::content(conf);
    // The eleventh filter finds no free section and leaves the file unchanged.
    EXPECT_EQ(Add_Syslog_Server_One_Filter(&added), -EIO);
    EXPECT_EQ(rig::content(conf), full);
    EXPECT_EQ(Add_Syslog_Server_One_Filter(nullptr), -EIO);
    EXPECT_EQ(Remove_Syslog_Server_One_Filter(nullptr), -EINVAL);
}

// A filter added while a reader holds the file, which adds one of its own first, looks for its free
// section once it may write.
TEST(SyslogServer, AFilterAddedMeanwhileTakesTheNextFreeSection) {
    const SYSLOG_SERVER_FILTER waiting = filter("ignored", "/share/waiting.log", "$msg contains 'w'");
    const SYSLOG_SERVER_FILTER first = filter("ignored", "/share/first.log", "$msg contains 'f'");
    ASSERT_EQ(Add_Syslog_Server_One_Filter(&first), 0);
    ASSERT_EQ(Remove_Syslog_Server_One_Filter("filter0"), 0);
    int added = 1;
    std::thread other;
    {
        // The read lock keeps the other thread from writing, while this thread may still add its
        // own filter under it.
        ASSERT_TRUE(NAS_File_Lock(conf, 'r'));
        other = std::thread{[&] { added = Add_Syslog_Server_One_Filter(&waiting); }};
        // Gives the other thread time to reach the lock. Had it chosen its section before waiting,
        // it would have picked filter0 as well, and one filter would overwrite the other.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(Add_Syslog_Server_One_Filter(&first), 0);
        NAS_File_Unlock(conf);
    }
    // The join must come before added is read, since the other thread writes it.
    other.join();
    EXPECT_EQ(added, 0);
    EXPECT_EQ(rig::setting("filter0", "Log-file", conf), "/share/first.log");
    EXPECT_EQ(rig::setting("filter1", "Log-file", conf), "/share/waiting.log");
}

TEST(SyslogServer, TrialConfigurationsAreCheckedAndRemoved) {
    checking_rsyslogd();
    SYSLOG_SERVER_FILTER off = filter("filter1", "/share/off.log", "$msg contains 'off'", 0);
    SYSLOG_SERVER_FILTER on = filter("filter0", "/share/on.log", "$msg contains 'on'");
    on.next = &off;
    // 4096 MiB are 4096 * 1048576 = 4294967296 bytes, one more than 32 bits can hold, so the size
    // has to be computed in a wider type.
    SYSLOG_SERVER_SETTING setting{.udp_enable = 1, .udp_port = 5514, .log_file_size = 4096, .filters = &on};
    EXPECT_EQ(Test_Syslog_Server_Setting(&setting), 0);
    const rig::Lines ran = rig::commands();
    ASSERT_EQ(ran.size(), 1U);
    EXPECT_HAS(ran[0], "/usr/sbin/rsyslogd -u2 -c4 -N1 -M /usr/local/lib/rsyslog/ -f /tmp/rsyslog-");
    const std::string trial = rig::content(trial_copy);
    EXPECT_HAS(trial, "$ModLoad imudp.so\n$UDPServerRun 5514\n");
    EXPECT_HAS(trial,
               "$outchannel filter0, /share/on.log, 4294967296, /etc/init.d/log_rotation.sh /share/on.log\n");
    // The disabled filter is left out of the trial of a whole setting, and so is the kernel log
    // module while kernel_log is 0.
    EXPECT_LACKS(trial, "off");
    EXPECT_LACKS(trial, "imklog");
    EXPECT_EQ(rig::names_in("/tmp"), (rig::Lines{"trial.conf"}));

    checking_rsyslogd(1);
    EXPECT_EQ(Test_Syslog_Server_One_Filter(&off), 1 << 8);
    // Without a setting to give the size, the limit is 10 MiB, 10 * 1048576 = 10485760.
    EXPECT_HAS(rig::content(trial_copy), "$outchannel filter1, /share/off.log, 10485760,");
    EXPECT_HAS(rig::content(trial_copy), "if ($msg contains 'off') then ~\n");
    EXPECT_EQ(rig::names_in("/tmp"), (rig::Lines{"trial.conf"}));

    for (const char *name : {"a,b", "a;b", "a b"}) {
        std::strcpy(off.name, name);
        EXPECT_EQ(Test_Syslog_Server_One_Filter(&off), 2);
    }
    std::strcpy(off.name, "filter1");
    std::strcpy(on.log_file, "/share/a,b.log");
    EXPECT_EQ(Test_Syslog_Server_Setting(&setting), 2);
    EXPECT_EQ(Test_Syslog_Server_Setting(nullptr), 2);
    EXPECT_EQ(Test_Syslog_Server_One_Filter(nullptr), 2);
    rig::commands();
    std::strcpy(on.log_file, "/share/a.log");
    // 50 MiB are 50 * 1048576 = 52428800 bytes.
    setting.log_file_size = 50;
    EXPECT_EQ(Test_Syslog_Server_Setting(&setting), 1 << 8);
    EXPECT_HAS(rig::content(trial_copy), ", 52428800, ");
}

TEST(SyslogServer, RendersTheWholeTrialConfiguration) {
    // The ports are not given here and come out as 514.
    const ostra::TrialConfig config{.kernel_log = true,
                                    .tcp = true,
                                    .udp = true,
                                    .filters = {{"filter1", "/share/f.log", "$msg contains 'x'", 10485760}}};
    // The order of the rules matters, because "~" discards a message and ends its way through
    // them. Kernel messages go to their own channel and are dropped before the catch-all rule,
    // whereas a filter's messages pass the catch-all first and so reach both files. A filter adds
    // three lines: its channel, the rule that writes to it and the rule that discards.
    EXPECT_EQ(ostra::render_rsyslog_trial(config),
              "$ModLoad immark\n\n"
              "$ModLoad imklog.so\n$KLogPermitNonKernelFacility on\n"
              "$ModLoad imtcp.so\n$InputTCPServerRun 514\n"
              "$ModLoad imudp.so\n$UDPServerRun 514\n\n"
              "$template KernLogFormat,\"%TIMESTAMP:1:10:date-rfc3339% %TIMESTAMP:12:19:date-rfc3339% "
              "%TIMESTAMP:27:$:date-rfc3339% <%PRI%> %msg:::drop-last-lf%\\n\"\n"
              "$template SyslogProtocolStructDataFormat,\"<%PRI%>1 %TIMESTAMP:::date-rfc3339% %HOSTNAME% "
              "%APP-NAME% %PROCID% %MSGID% %STRUCTURED-DATA% %syslogtag%%msg:::drop-last-lf%\\n\"\n\n"
              "$outchannel kmsg_rotation, /mnt/HDA_ROOT/.logs/kmsg, 2097152, /usr/sbin/logrotate "
              "/etc/config/logrotate.d/klog\n"
              "$outchannel root_rotation, /tmp/rsyslog/root_file, 10485760, /etc/init.d/log_rotation.sh "
              "/tmp/rsyslog/root_file\n"
              "$outchannel filter1, /share/f.log, 10485760, /etc/init.d/log_rotation.sh /share/f.log\n\n"
              ":hostname, isequal, \"localhost\" ~\n"
              "kern.* $kmsg_rotation;KernLogFormat\n:syslogfacility-text, isequal, \"kern\" ~\n"
              ":msg, contains, \"kmsg\" ~\n"
              "*.* $root_rotation;SyslogProtocolStructDataFormat\n"
              "if ($msg contains 'x') then $filter1;SyslogProtocolStructDataFormat\n"
              "if ($msg contains 'x') then ~\n");
    // A line break in the expression would begin a new directive, so no text is made at all.
    EXPECT_EQ(ostra::render_rsyslog_trial({.filters = {{"f", "/l", "a\nb", 1}}}), std::nullopt);
    // An empty configuration still gets the mark module, the protocol template, the root channel
    // and the rules that use it. The kernel template, its channel and its rules go together with
    // kernel_log.
    EXPECT_EQ(ostra::render_rsyslog_trial({}),
              "$ModLoad immark\n\n\n"
              "$template SyslogProtocolStructDataFormat,\"<%PRI%>1 %TIMESTAMP:::date-rfc3339% %HOSTNAME% "
              "%APP-NAME% %PROCID% %MSGID% %STRUCTURED-DATA% %syslogtag%%msg:::drop-last-lf%\\n\"\n\n"
              "$outchannel root_rotation, /tmp/rsyslog/root_file, 10485760, /etc/init.d/log_rotation.sh "
              "/tmp/rsyslog/root_file\n\n"
              ":hostname, isequal, \"localhost\" ~\n"
              "*.* $root_rotation;SyslogProtocolStructDataFormat\n");
}
