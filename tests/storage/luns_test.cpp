/*
 * Reads, looks up, flags and removes LUN records that are written straight into the configuration
 * file instead of being created through the library. Most cases start from two_luns, change a few
 * keys with set_all and then compare what the library returns with what the file holds. Several
 * readers correct the stored value by looking at image files, processes, the progress file or the
 * running target, so the cases set up those as well. Removal is checked from both sides, in the
 * LUN's own sections and in the target's bitmaps.
 */
#include <ostra/storage.h>

#include "tests/rig/test.h"

#include <cstdlib>
#include <string>
#include <tuple>
#include <unistd.h>

namespace {

constexpr char store[] = "/etc/config/iscsi_trgt.conf";
// The stem shared by both notations: the meta path adds a colon and the number of files, while the
// files themselves end in .000, .001 and so on.
constexpr char images[] = "/share/Vol1/.@iscsi.img/iSCSI-disk-5f000000";

std::string stored(const std::string &section, const std::string &key) {
    return rig::setting(section, key, store);
}

void set_all(std::initializer_list<std::tuple<const char *, const char *, std::string>> keys) {
    for (const auto &[section, key, value] : keys)
        rig::set(section, key, value, store);
}

/// LUNs 2 and 5 in use, 5 with two image files and mapped to target 1.
void two_luns() {
    // Bitmaps are hexadecimal with one bit for each index: 0x24 has bits 2 and 5 set. The mapping
    // is written from both ends and has to agree: bit 1 in the LUN names target 1, bit 5 (0x20) in
    // the target names LUN 5, and bit 3 (0x08) marks LUN number 3 as taken.
    set_all({{"iSCSIPortal", "LUNBitmap00", "00000024"},
             {"LUN2Info", "LUNIndex", "2"},
             {"LUN2Info", "LUNName", "two"},
             {"LUN2Info", "LUNStatus", "1"},
             {"LUN2Info", "LUNSerialNum", "aaaa-1"},
             {"LUN5Info", "LUNIndex", "5"},
             {"LUN5Info", "LUNName", "five"},
             {"LUN5Info", "LUNPath", "/share/Vol1"},
             {"LUN5Info", "LUNMetaPath", std::string{images} + ":002"},
             {"LUN5Info", "LUNSerialNum", "bbbb-2"},
             {"LUN5Info", "LUNNAA", "6001405bbbb"},
             {"LUN5Info", "LUNCapacity", "2097152"},
             {"LUN5Info", "LUNStatus", "2"},
             {"LUN5Info", "LUNEnable", "TRUE"},
             {"LUN5Info", "LUNThinAllocate", "TRUE"},
             {"LUN5Info", "LUNThreshold", "80"},
             {"LUN5Info", "LUNTargetBitmap00", "00000002"},
             {"LUN5Info", "LUNInitBitmap00", "00000001"},
             {"LUN5Target1Info", "LUNNumber", "3"},
             {"LUN5Target1Info", "LUNEnable", "TRUE"},
             {"LUN5Init0Info", "accessMode", "1"},
             {"target1Info", "targetLUNBitmap00", "00000020"},
             {"target1Info", "targetLUNNumBitmap00", "00000008"},
             {"iSCSIPortal", "targetBitmap00", "00000002"},
             {"LUNKey", "LUN_two", "2"},
             {"LUNKey", "LUN_five", "5"}});
    // Two files, as the :002 of the meta path says. If one is missing, the LUN reads as failed.
    rig::put(std::string{images} + ".000", "");
    rig::put(std::string{images} + ".001", "");
}

} // namespace

TEST(Luns, ARecordIsReadWithItsMappingsAndCorrections) {
    two_luns();
    // 0x06 names Fibre Channel targets 1 and 2. The group flag is matched by exact case, so yes
    // makes target 1 a group while Yes leaves target 2 a plain target.
    rig::set("LUN5Info", "LUNFCtrgtBitmap00", "00000006", store);
    rig::set("trgt1", "trgtIsGroup", "yes", "/etc/config/lio_fc.conf");
    rig::set("trgt2", "trgtIsGroup", "Yes", "/etc/config/lio_fc.conf");
    CFG_LUN_INFO lun;
    ASSERT_EQ(CFG_Get_LUN_Info_By_Name("five", &lun), 0);
    EXPECT_EQ(lun.index, 5);
    EXPECT_STREQ(lun.name, "five");
    EXPECT_EQ(lun.capacity, 2097152u);
    EXPECT_EQ(lun.status, 2);
    EXPECT_EQ(lun.enable, 1);
    EXPECT_EQ(lun.thin, 1);
    EXPECT_EQ(lun.threshold, 80);
    EXPECT_STREQ(lun.progress, "100%");
    // The LUN was looked up by name and not through a target, so the fields for a single attached
    // target stay at -1 and the mapping appears in the arrays.
    EXPECT_EQ(lun.attached_target, -1);
    EXPECT_EQ(lun.lun_number, -1);
    ASSERT_EQ(lun.target_count, 1);
    EXPECT_EQ(lun.targets[0], 1);
    EXPECT_EQ(lun.target_lun_numbers[0], 3);
    EXPECT_EQ(lun.target_enables[0], 1);
    ASSERT_EQ(lun.initiator_count, 1);
    EXPECT_EQ(lun.initiators[0], 0);
    EXPECT_EQ(lun.fc_target_group_count, 1);
    EXPECT_EQ(lun.fc_target_groups[0], 1);
    EXPECT_EQ(lun.fc_target_count, 1);
    EXPECT_EQ(lun.fc_targets[0], 2);
    EXPECT_EQ(CFG_Get_LUN_Info_By_Name("none", &lun), -1);
    EXPECT_EQ(CFG_Get_LUN_Info_By_Index(5, nullptr), -1);

    ASSERT_EQ(CFG_Get_LUN_Info_By_Index(2, &lun), 0);
    // LUN 2 has no LUNEnable key. The full record then says enabled, whereas CFG_Is_LUN_Enable
    // says 0, so the two cannot replace each other.
    EXPECT_EQ(lun.enable, 1);
    EXPECT_EQ(CFG_Is_LUN_Enable(2), 0);
    EXPECT_EQ(CFG_Is_LUN_Enable(5), 1);

    // An index without a record still returns 0 here and shows its absence in the status of -2.
    // The status reader gives -1 for the same index.
    ASSERT_EQ(CFG_Get_LUN_Info_By_Index(9, &lun), 0);
    EXPECT_EQ(lun.status, -2);
    EXPECT_EQ(CFG_Get_LUN_Status_By_Index(9), -1);
    EXPECT_EQ(CFG_Get_LUN_Status_By_Index(-1), -1);
    EXPECT_EQ(CFG_Get_LUN_Status_By_Index(5), 2);
}

TEST(Luns, MissingImagesFailALunThatIsNotBeingCreated) {
    two_luns();
    rig::erase(std::string{images} + ".001");
    CFG_LUN_INFO lun;
    ASSERT_EQ(CFG_Get_LUN_Info_By_Index(5, &lun), 0);
    EXPECT_EQ(lun.status, -1);
    // The failure is worked out on reading and put into the result alone; the stored status stays,
    // so the LUN recovers once its files are back.
    EXPECT_EQ(stored("LUN5Info", "LUNStatus"), "2");
    // Status 0 means the LUN is still being created, when missing files are normal. The progress
    // then comes from the temporary file, or is 0% without it.
    rig::set("LUN5Info", "LUNStatus", "0", store);
    rig::set("LUN5Info", "LUNOPPercent", "42.00%", "/tmp/instant_alloc.conf");
    ASSERT_EQ(CFG_Get_LUN_Info_By_Index(5, &lun), 0);
    EXPECT_EQ(lun.status, 0);
    EXPECT_STREQ(lun.progress, "42.00%");
    rig::erase("/tmp/instant_alloc.conf");
    ASSERT_EQ(CFG_Get_LUN_Info_By_Index(5, &lun), 0);
    EXPECT_STREQ(lun.progress, "0%");
}

TEST(Luns, BackupsWhoseProcessIsGoneReadAsNone) {
    two_luns();
    const pid_t gone = rig::in_child([] { return 0; });
    // Once the exit status has been collected, the pid no longer names a process, which gives a
    // number that was real but is now dead.
    rig::exit_status_of(gone);
    const struct {
        std::string status, pid, snapshot;
        int reported;
    } cases[] = {
        {"2", std::to_string(gone), "", 0},
        {"1", std::to_string(getpid()), "", 1},
        {"1", "0", "", 0},
        {"3", "0", "two", 3},
        {"3", "0", "five", 0},
        {"3", "0", "unknown", 0},
    };
    for (const auto &c : cases) {
        set_all({{"LUN5Info", "LUNBackupStatus", c.status},
                 {"LUN5Info", "LUNBackupPid", c.pid},
                 {"LUN5Info", "LUNBackupSnapName", c.snapshot}});
        CFG_LUN_INFO lun;
        ASSERT_EQ(CFG_Get_LUN_Info_By_Index(5, &lun), 0);
        EXPECT_EQ(lun.backup_status, c.reported) << c.status << " " << c.pid << " " << c.snapshot;
    }
}

TEST(Luns, LookupsMatchTheStoredTextAsAPrefix) {
    two_luns();
    CFG_LUN_INFO lun;
    // The stored serial has to be a prefix of the one asked for, so extra text at the end does no
    // harm. The result is the position among the LUNs in use, 0 for LUN 2 and 1 for LUN 5; the
    // index itself is in the record.
    EXPECT_EQ(CFG_Get_LUN_Info_By_Serial_Num("bbbb-2-and-more", &lun), 1);
    EXPECT_EQ(lun.index, 5);
    EXPECT_EQ(CFG_Get_LUN_Info_By_Serial_Num("aaaa-1", &lun), 0);
    EXPECT_EQ(lun.index, 2);
    // Unlike the serial lookup, this one answers 0 for LUN 5 as well, so its result cannot serve
    // as a position.
    EXPECT_EQ(CFG_Get_LUN_Info_By_NAA("6001405bbbbcccc", &lun), 0);
    EXPECT_EQ(lun.index, 5);
    EXPECT_EQ(CFG_Get_LUN_Info_By_Path("/share/Vol1/x", &lun), 1);
    EXPECT_EQ(CFG_Get_LUN_Info_By_Path("/share/Vol2", &lun), -1);
    // A failed lookup leaves the record from the earlier one in place, so the return value has to
    // be checked first.
    EXPECT_EQ(lun.index, 5);
    // Here the text asked for is shorter than the stored one, and a prefix in that direction is no
    // match.
    EXPECT_EQ(CFG_Get_LUN_Info_By_NAA("6001", &lun), -1);
    EXPECT_EQ(CFG_Get_LUN_Info_By_Serial_Num(nullptr, &lun), -1);
    EXPECT_EQ(CFG_Get_LUN_Info_By_MappingName("five", &lun), 0);
    rig::erase(store);
    EXPECT_EQ(CFG_Get_LUN_Info_By_Serial_Num("x", &lun), -1);
    EXPECT_EQ(CFG_Get_LUN_Info_By_NAA("x", &lun), -1);
}

TEST(Luns, FlagsAndSmallReaders) {
    two_luns();
    EXPECT_EQ(CFG_Get_LUN_Index("five"), 5);
    EXPECT_EQ(CFG_Get_LUN_Index(nullptr), -1);
    char text[64] = "";
    EXPECT_EQ(CFG_Get_LUN_Path_By_Index(5, text, sizeof text), text);
    EXPECT_STREQ(text, "/share/Vol1");
    EXPECT_EQ(CFG_Get_LUN_Path_By_Index(2, text, sizeof text), nullptr);
    EXPECT_EQ(CFG_Get_LUN_Name_By_Index(2, text, sizeof text), text);
    int value = 7;
    EXPECT_EQ(CFG_Get_LUN_Threshold_By_Index(5, &value), 0);
    EXPECT_EQ(value, 80);
    // LUN 5 has no sector size yet. The call fails and the variable keeps the 80 read before.
    EXPECT_EQ(CFG_Get_LUN_Sectorsize_By_Index(5, &value), -1);
    EXPECT_EQ(value, 80);

    EXPECT_EQ(CFG_Set_LUN_Status_By_Name("two", 3), 2);
    EXPECT_EQ(stored("LUN2Info", "LUNStatus"), "3");
    EXPECT_EQ(CFG_Set_LUN_Status_By_Name("none", 3), -1);
    EXPECT_EQ(CFG_Set_LUN_Backup_Status_By_Index(2, 1), 2);
    EXPECT_EQ(stored("LUN2Info", "LUNBackupStatus"), "1");
    // The setters return the index they were given, so a negative one comes back as it is and not
    // as a plain -1.
    EXPECT_EQ(CFG_Set_LUN_Status_By_Index(-4, 1), -4);
    EXPECT_EQ(CFG_Get_LUN_Abort(2), 0);
    EXPECT_EQ(CFG_Set_LUN_Abort(2), 2);
    EXPECT_EQ(CFG_Get_LUN_Abort(2), 1);
    EXPECT_EQ(CFG_Set_LUN_Removing(2, 1), 2);
    EXPECT_EQ(CFG_Get_LUN_Removing(2), 1);
    EXPECT_EQ(CFG_Set_LUN_Removing(2, 0), 2);
    EXPECT_EQ(stored("LUN2Info", "bRemoving"), "FALSE");

    set_all({{"LUN5Info", "FBNumber", "4"},
             {"LUN5Info", "NAANaming", "ZAVO"},
             {"LUN5Info", "LUNSectorSize", "4096"},
             {"LUN2Info", "LUNImportFolder", "@snap"},
             {"LUN2Info", "LUNImportName", "disk.img"}});
    // The index is taken from the digits after stor_lun, with or without the /dev/ in front, and
    // the result is the FBNumber of that LUN.
    EXPECT_EQ(CFG_Get_FBDisk_Index_By_Lun_Name("/dev/stor_lun5"), 4);
    EXPECT_EQ(CFG_Get_FBDisk_Index_By_Lun_Name("stor_lun2"), -1);
    EXPECT_EQ(CFG_Get_FBDisk_Index_By_Lun_Name(nullptr), -1);
    EXPECT_EQ(CFG_Get_LUN_Provision_By_Storage_LUN_Name("stor_lun5", text, sizeof text), 4);
    EXPECT_STREQ(text, "thin");
    // The return value and the text are separate answers: without an FBNumber the result is -1,
    // yet the text still holds the default.
    EXPECT_EQ(CFG_Get_LUN_Provision_By_Storage_LUN_Name("stor_lun2", text, sizeof text), -1);
    EXPECT_STREQ(text, "thick");
    EXPECT_EQ(CFG_Get_LUN_NAANaming_By_Storage_LUN_Name("stor_lun5", text, sizeof text), 4);
    EXPECT_STREQ(text, "zavo");
    EXPECT_EQ(CFG_Get_LUN_NAANaming_By_Storage_LUN_Name("stor_lun2", text, sizeof text), -1);
    EXPECT_STREQ(text, "legacy");
    EXPECT_EQ(CFG_Get_LUN_ZLBS_By_Storage_LUN_Name("stor_lun5", text, sizeof text), 4);
    EXPECT_STREQ(text, "4096");
    // A name without the stor_ part is not recognised, and the buffer is emptied so that the
    // earlier 4096 does not linger.
    EXPECT_EQ(CFG_Get_LUN_ZLBS_By_Storage_LUN_Name("lun5", text, sizeof text), -1);
    EXPECT_STREQ(text, "");
    char folder[32] = "", name[32] = "";
    EXPECT_EQ(CFG_Get_Snap_Folder_Name_By_Lun_Name("stor_lun2", folder, sizeof folder, name, sizeof name), 0);
    EXPECT_STREQ(folder, "@snap");
    EXPECT_STREQ(name, "disk.img");
    EXPECT_EQ(CFG_Get_Snap_Folder_Name_By_Lun_Name("stor_lun5", folder, sizeof folder, name, sizeof name),
              -1);
}

TEST(Luns, TheSnapshotFolderReaderKeepsWithinTheCallersBuffers) {
    two_luns();
    set_all({{"iSCSIPortal", "log", "TRUE"},
             {"iSCSIPortal", "logFlags", "7"},
             {"LUN2Info", "LUNImportFolder", "@snap"},
             {"LUN2Info", "LUNImportName", "disk.img"}});
    // Buffers of no room are left alone, and the log shows what was read, not what lies beyond them.
    struct {
        // The folder field is filled without a terminator and the next field follows at once, so
        // code that printed it as a string would run on into the word beyond.
        char folder[4];
        char after[8];
    } memory{{'x', 'x', 'x', 'x'}, "beyond"};
    char name[4] = "abc";
    EXPECT_EQ(CFG_Get_Snap_Folder_Name_By_Lun_Name("stor_lun2", memory.folder, 0, name, sizeof name), 0);
    EXPECT_EQ(std::string(memory.folder, sizeof memory.folder), "xxxx");
    // Four bytes hold three characters and the terminator, so disk.img is cut to dis.
    EXPECT_STREQ(name, "dis");
    const std::string written = rig::content("/var/log/iscsi_lib.log");
    EXPECT_HAS(written, "snap_folder=@snap, file_name=disk.img.\n");
    EXPECT_LACKS(written, "beyond");
}

TEST(Luns, TheAllocatedSizeFollowsTheRunningTarget) {
    two_luns();
    set_all({{"LUN5Info", "LUNAllocated", "10"}});
    EXPECT_EQ(CFG_Get_LUN_Allocate_By_Index(5), 10u);
    const std::string attribute = "/sys/kernel/config/target/core/iblock_0/stor_lun5/attrib/allocated";
    rig::put(attribute, "0\n");
    // A running target that reports 0 does not override the stored 10.
    EXPECT_EQ(CFG_Get_LUN_Allocate_By_Index(5), 10u);
    rig::put(attribute, "25\n");
    // The refresh copies the live value into the configuration. That is why 25 is still the answer
    // when the attribute later holds text that is no number.
    EXPECT_EQ(CFG_Refresh_LUN_Info(), 0);
    EXPECT_EQ(stored("LUN5Info", "LUNAllocated"), "25");
    CFG_LUN_INFO lun;
    ASSERT_EQ(CFG_Get_LUN_Info_By_Index(5, &lun), 0);
    EXPECT_EQ(lun.allocated, 25u);
    rig::put(attribute, "junk\n");
    EXPECT_EQ(CFG_Get_LUN_Allocate_By_Index(5), 25u);
}

TEST(Luns, ImageFilesAreCountedFromTheMetaPath) {
    const std::string meta = std::string{images} + ":003";
    for (const char *suffix : {".000", ".001", ".002"})
        rig::put(images + std::string{suffix}, "");
    EXPECT_EQ(Parse_File_Meta(1, meta.c_str(), nullptr, 0), 2);
    char *names[3] = {};
    EXPECT_EQ(Parse_File_Meta(0, meta.c_str(), names, 3), 3);
    EXPECT_EQ(std::string{names[2]}, std::string{images} + ".002");
    for (char *name : names)
        std::free(name);
    // Three files do not fit into two slots, and the result is 0 instead of a partial list.
    EXPECT_EQ(Parse_File_Meta(0, meta.c_str(), names, 2), 0);
    // A path without a colon and count is taken as one device and handed back as the single name.
    EXPECT_EQ(Parse_File_Meta(0, "/dev/sdb", names, 2), 1);
    EXPECT_STREQ(names[0], "/dev/sdb");
    std::free(names[0]);
    EXPECT_EQ(Parse_File_Meta(0, (std::string{images} + ":000").c_str(), nullptr, 0), 0);
    // A gap in the numbering makes the whole set count as 0. The array stays empty, so the caller
    // has nothing to free.
    rig::erase(std::string{images} + ".001");
    char *partial[3] = {};
    EXPECT_EQ(Parse_File_Meta(0, meta.c_str(), partial, 3), 0);
    EXPECT_EQ(partial[0], nullptr);
    EXPECT_EQ(Parse_File_Meta(0, nullptr, nullptr, 0), 0);

    // An array of no slots takes no name: it is too small for any count.
    rig::put(std::string{images} + ".001", "");
    for (const int size : {0, -1}) {
        char *slot[1] = {};
        EXPECT_EQ(Parse_File_Meta(0, meta.c_str(), slot, size), 0) << size;
        EXPECT_EQ(Parse_File_Meta(0, "/dev/sdb", slot, size), 0) << size;
        EXPECT_EQ(slot[0], nullptr) << size;
    }
}

TEST(Luns, RemovingALunTakesItsMappingsAndEntries) {
    two_luns();
    rig::fact("Volumes", "Count", "2");
    rig::fact("Volumes", "1", "/share/Vol1");
    // Links volume 1 to the number 7, which the removal passes to the snapshot call together with
    // LUN index 5.
    rig::fact("Logical Volumes", "1", "7");
    rig::journal();
    EXPECT_EQ(CFG_Remove_LUN_Info_By_Name("five"), 0);
    EXPECT_JOURNAL("Snapshot_Delete_FBLUN 7 5");
    const std::string left = rig::content(store);
    for (const char *gone : {"[LUN5Info]", "[LUN5Target1Info]", "[LUN5Init0Info]", "LUN_five"})
        EXPECT_LACKS(left, gone);
    // 0x24 loses bit 5 and becomes 0x04. In the target, both the LUN bit and the bit of LUN number
    // 3 are cleared, so the number can be given out again.
    EXPECT_EQ(stored("iSCSIPortal", "LUNBitmap00"), "00000004");
    EXPECT_EQ(stored("target1Info", "targetLUNBitmap00"), "00000000");
    EXPECT_EQ(stored("target1Info", "targetLUNNumBitmap00"), "00000000");
    // Removal deals with the configuration and leaves the image files on disk.
    EXPECT_TRUE(rig::present(std::string{images} + ".000"));
    EXPECT_EQ(CFG_Remove_LUN_Info_By_Name("five"), -1);
    EXPECT_EQ(CFG_Remove_LUN_Info_By_Index(2), 0);
    // LUN 2 has no path and so no volume to look up, and its removal adds no snapshot call.
    EXPECT_JOURNAL();
}
