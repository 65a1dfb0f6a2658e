/*
 * Checks how stored targets and LUNs become a daemon file, ietadm commands and a running service,
 * and how live state is read back from /proc. The helpers store image files, LUN records and
 * target records through the library's own setters, and the tests then compare the generated text
 * or the recorded commands. LUNs have to exist before the targets that list them are generated,
 * and the image sizes are chosen to agree or disagree with the recorded capacity. The test of live
 * state runs in a child process, because it covers /proc with a folder of its own.
 */
#include <ostra/storage.h>

#include "tests/rig/test.h"

#include <cstring>
#include <sched.h>
#include <string>
#include <sys/mount.h>

namespace {

constexpr char conf[] = "/etc/config/iscsi.conf";
constexpr char ietd[] = "/etc/ietd.conf";

// The image is really written, image_mib times 1048576 bytes, because its size is compared with
// capacity; passing different numbers makes a LUN that does not fit. A failed ASSERT leaves this
// helper but not the calling test.
void add_lun(int lun, const std::string &path, int image_mib, int capacity) {
    rig::put(path, std::string(static_cast<size_t>(image_mib) << 20, 'x'));
    ISCSI_LUN_INFO info{.file_count = 1, .capacity = capacity, .sparse = 1, .threshold = 100};
    std::strcpy(info.path, path.c_str());
    ASSERT_EQ(Set_iSCSI_LUN_Info(lun, &info), 0);
}

void add_target(int tid, const char *name, std::initializer_list<std::pair<int, int>> luns_and_modes,
                int enable = 1, int authentication = 0) {
    // Zeroing the whole record matters, since lun_count is used as the running index below.
    ISCSI_TARGET_INFO target{};
    std::strcpy(target.name, name);
    target.enable = enable;
    target.authentication = authentication;
    std::strcpy(target.user, "ann");
    std::strcpy(target.password, "secret1");
    std::strcpy(target.init_user, "bob");
    std::strcpy(target.init_password, "secret2");
    target.header_digest = 1;
    for (const auto &[lun, mode] : luns_and_modes) {
        target.luns[target.lun_count] = lun;
        // The increment belongs in this second assignment: both arrays must be filled at the same
        // index before lun_count moves on.
        target.io_modes[target.lun_count++] = mode;
    }
    ASSERT_EQ(Set_iSCSI_Target_Info(tid, &target), 0);
}

void three_targets() {
    // This string ends each IQN in lower case, so fixing it makes the expected names below
    // predictable.
    rig::set("iSCSI", "Uni String", "AABBCC");
    add_lun(1, "/share/x/a.img", 1, 1);
    add_lun(2, "/share/x/b.img", 2, 1); // larger than its capacity
    add_lun(3, "/share/x/c.img", 1, 2); // smaller
    // Mode 0 comes out as ro and mode 2 as rw. The final 2 is the authentication value, which
    // gives target one both an incoming and an outgoing user when it is set up live.
    add_target(1, "one", {{1, 0}, {2, 2}}, 1, 2);
    add_target(2, "two", {{3, 1}});
    add_target(3, "off", {{1, 2}}, 0);
}

} // namespace

TEST(LegacyService, DaemonFileListsLunsWhoseImageFitsTheirCapacity) {
    three_targets();
    ASSERT_EQ(CfgSet_iSNS_Info(1, "10.0.0.2"), 0);
    // Target one loses LUN 2, a 2 MiB image with capacity 1, and target two loses LUN 3, a 1 MiB
    // image with capacity 2, but both keep their headings. The disabled target is written too,
    // unlike in the live setup.
    EXPECT_EQ(Generate_IET_Conf(), 0);
    EXPECT_EQ(rig::content(ietd), "iSNSServer 10.0.0.2\n"
                                  "\nTarget iqn.2004-04.example.ostra:nas:iscsi.one.aabbcc\n"
                                  "Lun 0 Path=/share/x/a.img,Type=fileio,IOMode=ro\n"
                                  "HeaderDigest CRC32C\nDataDigest None\n"
                                  "\nTarget iqn.2004-04.example.ostra:nas:iscsi.two.aabbcc\n"
                                  "HeaderDigest CRC32C\nDataDigest None\n"
                                  "\nTarget iqn.2004-04.example.ostra:nas:iscsi.off.aabbcc\n"
                                  "Lun 0 Path=/share/x/a.img,Type=fileio,IOMode=rw\n"
                                  "HeaderDigest CRC32C\nDataDigest None\n");

    // Set_iSNS replaces the whole file, so the targets generated above are gone afterwards; with
    // iSNS switched off it removes the file.
    EXPECT_EQ(Set_iSNS(), 0);
    EXPECT_EQ(rig::content(ietd), "iSNSServer 10.0.0.2\n");
    ASSERT_EQ(CfgSet_iSNS_Info(0, "10.0.0.2"), 0);
    EXPECT_EQ(Set_iSNS(), 0);
    EXPECT_FALSE(rig::present(ietd));
}

TEST(LegacyService, TargetsAreSetUpLiveWithEachLunAtItsPosition) {
    three_targets();
    rig::stand_in("/sbin/ietadm");
    // An argument of 0 means all enabled targets, so target 3 has no command. The lun number given
    // to ietadm is the position in the target's list, so stored LUN 1 becomes lun 0. The oversized
    // b.img is set up here although the daemon file leaves it out.
    EXPECT_EQ(Set_iSCSI_Param(0), 0);
    const std::string one = "--params Name=iqn.2004-04.example.ostra:nas:iscsi.one.aabbcc";
    EXPECT_COMMANDS(
        "/sbin/ietadm --op new --tid=1 " + one,
        "/sbin/ietadm --op update --tid=1 --params "
        "InitialR2T=No,ImmediateData=Yes,MaxRecvDataSegmentLength=262144",
        "/sbin/ietadm --op new --tid=1 --lun=0 --params "
        "Path=/share/x/a.img,Type=fileio,IOMode=ro,ScsiSN=DUDEZEZI-1",
        "/sbin/ietadm --op new --tid=1 --lun=1 --params "
        "Path=/share/x/b.img,Type=fileio,IOMode=rw,ScsiSN=DUDEZEZI-2",
        "/sbin/ietadm --op new --tid=1 --user --params=IncomingUser=ann,Password=secret1",
        "/sbin/ietadm --op new --tid=1 --user --params=OutgoingUser=bob,Password=secret2",
        "/sbin/ietadm --op update --tid=1 --params=HeaderDigest=CRC32C,DataDigest=None",
        "/sbin/ietadm --op new --tid=2 --params Name=iqn.2004-04.example.ostra:nas:iscsi.two.aabbcc",
        "/sbin/ietadm --op update --tid=2 --params "
        "InitialR2T=No,ImmediateData=Yes,MaxRecvDataSegmentLength=262144",
        "/sbin/ietadm --op delete --tid=2",
        "/sbin/ietadm --op update --tid=2 --params=HeaderDigest=CRC32C,DataDigest=None");

    // A stored target_parm takes the place of the three default parameters. The size is asserted
    // before ran[1] is read, as a shorter list would be indexed past its end.
    rig::set("iSCSI", "target_parm", "MaxConnections=1");
    EXPECT_EQ(Set_iSCSI_Param(2), 0);
    const rig::Lines ran = rig::commands();
    ASSERT_EQ(ran.size(), 4u);
    EXPECT_EQ(ran[1], "/sbin/ietadm --op update --tid=2 --params MaxConnections=1");
    // A disabled target asked for by number is passed over without an error.
    EXPECT_EQ(Set_iSCSI_Param(3), 0);
    EXPECT_COMMANDS();
}

TEST(LegacyService, StartAndStopThroughTheScriptOrTheCluster) {
    rig::stand_ins({"/etc/init.d/iscsitrgt.sh", "/sbin/ietadm"});
    EXPECT_EQ(Start_iSCSI(), 0);
    EXPECT_COMMANDS("/etc/init.d/iscsitrgt.sh start");
    // The two calls report differently: Stop_iSCSI gives 1 for success and 0 for a failed script,
    // while Start_iSCSI gives 0 in both cases.
    EXPECT_EQ(Stop_iSCSI(), 1);
    EXPECT_COMMANDS("/etc/init.d/iscsitrgt.sh stop");
    rig::stand_in("/etc/init.d/iscsitrgt.sh", {.status = 1});
    EXPECT_EQ(Stop_iSCSI(), 0);
    EXPECT_EQ(Start_iSCSI(), 0);

    rig::fact("Cluster", "Enable", "TRUE");
    // Clears what the two failing calls above recorded, so the empty list below proves that the
    // cluster path does not run the script.
    rig::commands();
    rig::journal();
    EXPECT_EQ(Start_iSCSI(), 0);
    EXPECT_EQ(Stop_iSCSI(), 1);
    EXPECT_COMMANDS();
    EXPECT_JOURNAL("HA_Start_Services_By_Pacemaker 1", "HA_Stop_Services_By_Pacemaker 1");

    rig::stand_in("/sbin/pidof", {.status = 1});
    EXPECT_EQ(Is_iSCSI_Started(), 0);
    rig::stand_in("/sbin/pidof");
    EXPECT_EQ(Is_iSCSI_Started(), 1);
    EXPECT_COMMANDS("/sbin/pidof iscsi_logd", "/sbin/pidof iscsi_logd");

    EXPECT_EQ(Start_StorageLun_By_MappingName("m"), 0);
    EXPECT_EQ(Stop_StorageLun_By_LunId(3), 0);
}

TEST(LegacyService, LiveStateOfTheMatchingTargetOnly) {
    if (!rig::forks_beside_threads)
        GTEST_SKIP() << "needs a child process of its own";
    // The daemon's files live in /proc, which the child replaces by a folder of its own.
    const pid_t child = rig::in_child([] {
        // The mounts are made private before tmpfs covers /proc, since a shared mount would carry
        // it into the parent's namespace. Status 2 keeps a failed setup apart from a wrong result,
        // which is 1.
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "/proc", "tmpfs", 0, nullptr) != 0)
            return 2;
        // The second target is spelled IQN.Second here and iqn.second in the volume file and in
        // the query, so names must match regardless of case. Its neighbours on both sides show
        // whether reading stops at the target's own lines.
        rig::put("/proc/net/iet/session", "tid:1 name:iqn.first\n\tsid:5 initiator:iqn.x login:1\n"
                                          "\t\tcid:0 ip:10.0.0.3\n"
                                          "tid:2 name:IQN.Second\n\tsid:7 initiator:iqn.host login:2\n"
                                          "\t\tcid:3 ip:10.0.0.9 state:active\n"
                                          "\tsid:8 initiator:iqn.other login:0\n"
                                          "tid:3 name:iqn.third\n\tsid:9 initiator:iqn.y login:1\n");
        rig::put("/proc/net/iet/volume", "tid:2 name:iqn.second\n"
                                         "\tlun:0 state:0 iotype:fileio iomode:wb path:/share/x/a.img\n"
                                         "\tlun:1 state:0 iotype:fileio iomode:ro path:/share/x/b.img\n"
                                         "tid:3 name:iqn.third\n"
                                         "\tlun:0 state:0 iotype:fileio iomode:rw path:/share/x/c.img\n");
        ISCSI_RT_INFO *info = Get_iSCSI_RTInfo("iqn.second");
        // Failures are counted because a failed EXPECT in the child would not reach the parent;
        // the exit status is what comes back.
        int faults = 0;
        faults += info == nullptr;
        if (info) {
            faults += info->tid != 2;
            const ISCSI_RT_SESSION *session = info->sessions;
            // The connection number and address come from the cid line under sid 7. The null test
            // must stay first, as it guards the reads after it.
            faults += !session || session->sid != 7 || session->cid != 3 ||
                      std::strcmp(session->address, "10.0.0.9") != 0 || session->login != 2;
            // Session 8 has no cid line and is still listed, and it must be the last, since
            // session 9 belongs to the third target.
            faults += !session || !session->next || std::strcmp(session->next->initiator, "iqn.other") != 0 ||
                      session->next->next != nullptr;
            const ISCSI_RT_VOLUME *volume = info->volumes;
            faults += !volume || std::strcmp(volume->io_mode, "wb") != 0 || !volume->next ||
                      volume->next->lun != 1 || std::strcmp(volume->next->path, "/share/x/b.img") != 0 ||
                      volume->next->next != nullptr;
        }
        Free_iSCSI_RTInfo(info);
        // Sessions alone are not enough.
        faults += Get_iSCSI_RTInfo("iqn.first") != nullptr;
        faults += Get_iSCSI_RTInfo(nullptr) != nullptr;
        return faults == 0 ? 0 : 1;
    });
    EXPECT_EQ(rig::exit_status_of(child), 0);
}

TEST(LegacyService, ATargetServesOnlyTheLunsItLists) {
    rig::set("iSCSI", "Uni String", "AABBCC");
    // LUN 0 is the telling choice: a list slot that was never filled holds 0, so trusting the
    // count alone would bring in this image.
    add_lun(0, "/share/x/other.img", 1, 1);
    add_lun(3, "/share/x/own.img", 1, 1);
    add_target(1, "lists", {{3, 2}});
    // A count above the listed numbers, as older firmware left it.
    rig::set("iSCSITargetInfo1", "LUNCount", "2", conf);

    EXPECT_EQ(Generate_IET_Conf(), 0);
    EXPECT_EQ(rig::content(ietd), "\nTarget iqn.2004-04.example.ostra:nas:iscsi.lists.aabbcc\n"
                                  "Lun 0 Path=/share/x/own.img,Type=fileio,IOMode=rw\n"
                                  "HeaderDigest CRC32C\nDataDigest None\n");
    rig::stand_in("/sbin/ietadm");
    EXPECT_EQ(Set_iSCSI_Param(1), 0);
    for (const std::string &command : rig::commands())
        EXPECT_LACKS(command, "other.img");
}
