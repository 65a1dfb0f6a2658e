/*
 * Checks the readers of live target state: portals, sessions and connected initiators. The rig
 * lays out configfs folders for the target's portals and allowed initiators, and a session file
 * for each initiator under /tmp. The readers go from the allowed initiators to their session files
 * and return strings, a linked list or a caller's array. Strings and list nodes are allocated for
 * the caller, so the tests free them.
 */
#include <ostra/storage.h>

#include "tests/rig/test.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char target[] = "iqn.2004-04.example.ostra:nas:iscsi.disk.1a2b3c";
constexpr char all[] = "iqn.2004-04.example.ostra:all:iscsi.default.ffffff";

std::string acls() { return std::string{"/sys/kernel/config/target/iscsi/"} + target + "/tpgt_1/acls/"; }

// The initiator names a folder in both trees; without the first entry the reader would have no
// reason to look for the session file.
void allow(const std::string &initiator, const std::string &sessions) {
    rig::put(acls() + initiator + "/info", "InitiatorName: " + initiator + "\n");
    rig::put(std::string{"/tmp/"} + target + "/" + initiator + "/target_info", sessions);
}

} // namespace

TEST(Live, PortalsLeaveLoopbackOut) {
    const std::string np = std::string{"/sys/kernel/config/target/iscsi/"} + target + "/tpgt_1/np/";
    for (const char *portal : {"127.0.0.1:3260", "10.0.0.5:3260", "[::1]:3260", "[fe80::1]:3260"})
        rig::put_folder(np + portal);
    // Null slots let the loop below free all four entries although two are filled, as free accepts
    // null.
    char *portals[4] = {};
    EXPECT_EQ(Cmd_Get_Smis_Target_Network_Portal_Info(target, 1, portals, 4), 2);
    EXPECT_STREQ(portals[0], "10.0.0.5:3260");
    EXPECT_STREQ(portals[1], "[fe80::1]:3260");
    for (char *portal : portals)
        std::free(portal);
    // The maximum also caps the return value, so 1 does not mean that there is just one portal.
    EXPECT_EQ(Cmd_Get_Smis_Target_Network_Portal_Info(target, 1, portals, 1), 1);
    std::free(portals[0]);
    EXPECT_EQ(Cmd_Get_Smis_Target_Network_Portal_Info(target, 2, portals, 4), -1);
    EXPECT_EQ(Cmd_Get_Smis_Target_Network_Portal_Info(nullptr, 1, portals, 4), -1);
    // A name of two dots would lead out of the targets' folder, so it is refused.
    EXPECT_EQ(Cmd_Get_Smis_Target_Network_Portal_Info("..", 1, portals, 4), -1);
}

TEST(Live, SessionsAreReadFromTheFirstSessionFile) {
    // Each SID line opens a session and the IQN line after it names the initiator; junk is
    // skipped. In the second session the empty name turns both name and address into UNKNOWN, even
    // though an address is given.
    allow("iqn.host1", "SID,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16\nIQN,iqn.host1,10.0.0.9\njunk\n"
                       "SID,a,b\nIQN,,10.0.0.8\n");
    allow("iqn.host2", "SID,x\nIQN,iqn.host2,10.0.0.7\n");
    CFG_SMIS_SESSION_INFO *sessions = nullptr;
    EXPECT_EQ(Cmd_Get_Smis_Target_Session_Info(target, &sessions), 2);
    ASSERT_NE(sessions, nullptr);
    EXPECT_STREQ(sessions->initiator_iqn, "iqn.host1");
    EXPECT_STREQ(sessions->initiator_address, "10.0.0.9");
    // The fourth SID field moves to the front and the first goes to slot 1, while the fifth and
    // the sixteenth keep their places at 4 and 15.
    EXPECT_STREQ(sessions->values[0], "4");
    EXPECT_STREQ(sessions->values[1], "1");
    EXPECT_STREQ(sessions->values[4], "5");
    EXPECT_STREQ(sessions->values[15], "16");
    CFG_SMIS_SESSION_INFO *second = sessions->next;
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->initiator_iqn, "UNKNOWN");
    EXPECT_STREQ(second->initiator_address, "UNKNOWN");
    EXPECT_STREQ(second->values[1], "a");
    EXPECT_EQ(second->next, nullptr);
    // Every session is an allocation of its own, so freeing the first would not free the second.
    std::free(second);
    std::free(sessions);

    rig::erase(std::string{"/tmp/"} + target + "/iqn.host1/target_info");
    EXPECT_EQ(Cmd_Get_Smis_Target_Session_Info(target, &sessions), 1);
    EXPECT_STREQ(sessions->initiator_iqn, "iqn.host2");
    std::free(sessions);
    // A FIFO that another user put in place of a session file counts as no session, and is not waited on.
    alarm(10);
    // Opening a FIFO for reading normally blocks until a writer comes; the alarm then ends the
    // process instead of letting the test hang.
    ASSERT_EQ(mkfifo((std::string{"/tmp/"} + target + "/iqn.host1/target_info").c_str(), 0666), 0);
    EXPECT_EQ(Cmd_Get_Smis_Target_Session_Info(target, &sessions), 1);
    alarm(0);
    EXPECT_STREQ(sessions->initiator_iqn, "iqn.host2");
    std::free(sessions);
    EXPECT_EQ(Cmd_Get_Smis_Target_Session_Info("iqn.other", &sessions), -1);
    EXPECT_EQ(Cmd_Get_Smis_Target_Session_Info("../etc", &sessions), -1);
}

TEST(Live, ConnectedInitiatorsComeFromEverySessionFileUpToTheMaximum) {
    // The line starting with ! adds another address for the initiator before it, so the second
    // entry repeats iqn.host1 and 42.
    allow("iqn.host1", "SID,1\nIQN,iqn.host1,10.0.0.9,42\n!x,10.0.1.9\n");
    allow("iqn.host2", "IQN,iqn.host2\nIQN,iqn.host3,10.0.0.3,7\n");
    CFG_CONNECTED_INITIATOR found[8] = {};
    EXPECT_EQ(Cmd_Get_Target_Connected_Initiators(target, found, 8), 4);
    EXPECT_STREQ(found[0].initiator_iqn, "iqn.host1");
    EXPECT_EQ(found[0].number, 42);
    EXPECT_STREQ(found[1].initiator_iqn, "iqn.host1");
    EXPECT_STREQ(found[1].initiator_address, "10.0.1.9");
    EXPECT_EQ(found[1].number, 42);
    // An IQN line without an address gives UNKNOWN plus the entry's place, here the third, so that
    // such entries stay distinct.
    EXPECT_STREQ(found[2].initiator_iqn, "UNKNOWN3");
    EXPECT_STREQ(found[2].initiator_address, "UNKNOWN3");
    EXPECT_EQ(found[2].number, 0);
    EXPECT_EQ(Cmd_Get_Target_Connected_Initiators(target, found, 2), 2);

    // Once the default entry has a session file, its initiators are returned alone and those of
    // host1 and host2 are left out.
    allow(all, "IQN,iqn.any,10.0.0.1,1\n");
    EXPECT_EQ(Cmd_Get_Target_Connected_Initiators(target, found, 8), 1);
    EXPECT_STREQ(found[0].initiator_iqn, "iqn.any");
    EXPECT_EQ(Cmd_Get_Target_Connected_Initiators(nullptr, found, 8), -1);
}

TEST(Live, TheReaderMakesTheSessionFoldersItLacks) {
    // Only the allowed initiator is set up, with no folder under /tmp. The call returns 0 rather
    // than an error and creates the folder.
    rig::put(acls() + "iqn.host1/info", "x");
    CFG_CONNECTED_INITIATOR found[2] = {};
    EXPECT_EQ(Cmd_Get_Target_Connected_Initiators(target, found, 2), 0);
    EXPECT_TRUE(rig::present(std::string{"/tmp/"} + target + "/iqn.host1"));
}
