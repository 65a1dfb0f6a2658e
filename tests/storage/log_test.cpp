/*
 * Checks the library's own log file and the event entries it sends. The log tests store switches
 * in the portal section, provoke one warning and one information line, and look at what reached
 * the file. A process keeps the settings it first logged with, so each combination is tried in a
 * fresh child.
 */
#include <ostra/storage.h>

#include "tests/rig/test.h"

#include <cstring>
#include <string>

namespace {

constexpr char store[] = "/etc/config/iscsi_trgt.conf";
constexpr char log[] = "/var/log/iscsi_lib.log";

// Flag 2 lets this warning through and flag 4 the information line below, so 6 passes both and 1
// neither.
constexpr char warning[] = "CFG_New_Config: no \"bSupportMultiACL\" in the existing config file.\n";
constexpr char information[] = "CFG_Convert_LUN_Info_By_Index: add \"bSupportMultiACL\" into config file.\n";

/// Has a process of its own write a warning and then an information line, under these portal keys.
void log_both_under(const std::string &portal_keys) {
    rig::put(store, "[iSCSIPortal]\n" + portal_keys);
    EXPECT_EQ(rig::exit_status_of(rig::in_child([] {
                  CFG_New_Config(0);
                  return CFG_Convert_LUN_Info_By_Index(0, nullptr) == 1 ? 0 : 1;
              })),
              0);
}

size_t count(const std::string &text, const std::string &piece) {
    size_t found = 0;
    // Moving on by a single character would count overlapping matches as well.
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++found;
    return found;
}

} // namespace

TEST(Log, TheStoreSwitchesAndFiltersIt) {
    struct Case {
        const char *keys;
        bool warns, informs;
    };
    const Case cases[] = {
        {"log = FALSE\nlogFlags = 7\n", false, false}, {"logFlags = 7\n", false, false},
        {"log = true\nlogFlags = 4\n", false, true},   {"log = TRUE\nlogFlags = 6\n", true, true},
        {"log = TRUE\nlogFlags = 1\n", false, false},  {"log = TRUE\n", true, true},
    };
    for (const Case &c : cases) {
        rig::erase(log);
        log_both_under(c.keys);
        const std::string written = rig::content(log);
        // A silent case must not even create the file.
        EXPECT_EQ(written == rig::missing, !c.warns && !c.informs) << c.keys;
        EXPECT_EQ(count(written, warning), c.warns ? 1 : 0) << c.keys;
        EXPECT_EQ(count(written, information), c.informs ? 1 : 0) << c.keys;
    }
    rig::erase(log);
    log_both_under("log = TRUE\n");
    // The line break is kept, since the expected message ends with one; the bracketed prefix is
    // cut off before the comparison.
    const std::string line = rig::content(log).substr(0, rig::content(log).find('\n') + 1);
    ASSERT_TRUE(line.starts_with('[')) << line;
    EXPECT_EQ(line.substr(line.find("] ") + 2), warning);
}

TEST(Log, TheSettingsStayForTheLifeOfTheProcess) {
    rig::put(store, "[iSCSIPortal]\nlog = TRUE\nlogFlags = 2\n");
    EXPECT_EQ(CFG_Is_Log_Enable(), 1);
    EXPECT_EQ(CFG_Get_Log_Flags(), 2);
    EXPECT_EQ(CFG_New_Config(0), 0);
    rig::put(store, "[iSCSIPortal]\nlog = FALSE\n");
    // These two calls read the store afresh, and -1 means that no flags are stored. The logger
    // keeps its earlier settings, so the second warning is still written.
    EXPECT_EQ(CFG_Is_Log_Enable(), 0);
    EXPECT_EQ(CFG_Get_Log_Flags(), -1);
    EXPECT_EQ(CFG_New_Config(0), 0);
    EXPECT_EQ(count(rig::content(log), warning), 2);
}

TEST(Log, ItIsRotatedOnlyAboveOneMebibyte) {
    // Exactly 1048576 bytes is not above the limit, so the new line is appended. One byte more
    // moves the log to .bak, replacing the older copy there.
    const std::string full(1 << 20, 'x');
    rig::put(log, full);
    log_both_under("log = TRUE\nlogFlags = 2\n");
    const std::string kept = rig::content(log);
    EXPECT_FALSE(rig::present(std::string{log} + ".bak"));
    EXPECT_TRUE(kept.starts_with(full));
    EXPECT_TRUE(kept.substr(full.size()).starts_with('['));
    EXPECT_TRUE(kept.ends_with(warning));
    EXPECT_EQ(count(kept.substr(full.size()), "\n"), 1);

    rig::put(log, full + "y");
    rig::put(std::string{log} + ".bak", "older");
    log_both_under("log = TRUE\nlogFlags = 2\n");
    EXPECT_EQ(rig::content(std::string{log} + ".bak"), full + "y");
    EXPECT_EQ(count(rig::content(log), "\n"), 1);
    EXPECT_HAS(rig::content(log), warning);
}

TEST(Log, EventEntriesNameTheSession) {
    ISCSI_LOG_SESSION session{};
    std::strcpy(session.reserved, "not read");
    std::strcpy(session.address, "10.0.0.9");
    // Fills the field without a terminating zero, so the entry must stop at its 64 characters and
    // not run on into what follows.
    std::memset(session.user, 'u', sizeof session.user);
    EXPECT_EQ(iscsi_log_write_syslog(1, "host1", &session, "LUN %s is %d%% full", "disk", 90), 0);
    // The message is cut to 2047 characters, and the null host and session appear as empty quoted
    // fields.
    EXPECT_EQ(iscsi_log_write_syslog(2, nullptr, nullptr, "%s", std::string(3000, 'm').c_str()), 0);
    const rig::Lines entries = rig::journal();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], "event 1 " + std::string(64, 'u') + " 10.0.0.9 host1 \"LUN disk is 90% full\"");
    EXPECT_EQ(entries[1], "event 2 \"\" \"\" \"\" " + std::string(2047, 'm'));
}
