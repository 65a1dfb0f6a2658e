/*
 * Creates, imports, grows and cancels LUNs through the storage library, then reads back the
 * configuration file, the progress file and the image files it left behind. Most cases go in
 * through add_lun and look at the result through stored, rig::setting and blocks_of. New LUNs take
 * the lowest indexes in the order they are added, so the expected index of one call rests on the
 * adds before it. Refusals are checked by comparing the whole configuration text before and after.
 * The fallocate wrapper and its flag let a case take away quick allocation.
 */
#include <ostra/storage.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <tuple>

namespace {

constexpr char store[] = "/etc/config/iscsi_trgt.conf";
constexpr char volume[] = "/share/Vol1";
constexpr char progress[] = "/tmp/instant_alloc.conf";
constexpr uint64_t mib = 1 << 20;

bool refuse_fallocate = false;

std::string stored(const std::string &section, const std::string &key) {
    return rig::setting(section, key, store);
}

// Returns the index the library answers with, or -1 on refusal. The threshold of 80, the name vg1
// and the sector size of 512 are fixed here, which is why those values turn up in the records
// checked below.
int add_lun(const char *name, const char *size, int thin, int type = ISCSI_LUN_FILE, const char *at = volume,
            std::string *meta = nullptr) {
    // The library takes a writable path and can shorten it in place, as the end of the first case
    // shows, so it gets a copy and the constant stays whole.
    std::string path = at;
    char meta_path[512] = "";
    const int index = CFG_Add_LUN_Info(name, path.data(), size, thin, 80, nullptr, meta_path,
                                       sizeof meta_path, type, "vg1", 512);
    if (meta)
        *meta = meta_path;
    return index;
}

struct Blocks {
    off_t size;
    off_t allocated;
};
// Gives the apparent size and the space really taken, both in bytes. st_blocks counts units of 512
// bytes whatever the block size of the file system, hence the factor. A sparse file shows a large
// size with a small allocated value.
Blocks blocks_of(const std::string &path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return {status.st_size, status.st_blocks * 512};
}

// A progress callback that asks for a stop by returning 1 once three units are done; 0 means carry
// on.
int count_progress(CFG_LUN_PROGRESS *context) { return context->done >= 3 ? 1 : 0; }

} // namespace

// Stands in front of the real fallocate. With the flag set it fails with EOPNOTSUPP, as a file
// system without such support does; otherwise the call goes through unchanged.
INTERPOSED int fallocate(int fd, int mode, off_t offset, off_t length) {
    if (refuse_fallocate) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return REAL(fallocate)(fd, mode, offset, length);
}

TEST(LunFiles, AFileBasedLunIsRecordedWithItsImagesAndClaim) {
    rig::put_folder(volume);
    rig::fact("Volumes", "Count", "1");
    rig::fact("Volumes", "1", volume);
    // Ties volume 1 to the number 4, which comes back as the first number of the snapshot call in
    // the journal below; the second is the LUN index.
    rig::fact("Logical Volumes", "1", "4");
    rig::journal();
    std::string meta;
    uint64_t capacity = 0;
    std::string path = volume;
    char meta_path[512] = "";
    {
        // Counts how often the configuration file is replaced while in scope. One replacement for
        // the whole add means a reader cannot find a half-written record.
        const rig::Replacements replaced{store};
        EXPECT_EQ(CFG_Add_LUN_Info("big", path.data(), "2048", 0, 0, &capacity, meta_path, sizeof meta_path,
                                   ISCSI_LUN_FILE, nullptr, 512),
                  0);
        EXPECT_EQ(replaced.count(), 1);
    }
    meta = meta_path;
    // Sizes go in as gigabytes and are kept in megabytes: 2048 * 1024 = 2097152. This size is
    // split over two image files, so the meta path ends in :002.
    EXPECT_EQ(capacity, 2097152u);
    EXPECT_TRUE(meta.starts_with("/share/Vol1/.@iscsi.img/iSCSI-big-")) << meta;
    EXPECT_TRUE(meta.ends_with(":002")) << meta;
    EXPECT_EQ(rig::mode_of("/share/Vol1/.@iscsi.img"), 0777u);
    EXPECT_EQ(stored("LUN0Info", "LUNPath"), volume);
    EXPECT_EQ(stored("LUN0Info", "LUNMetaPath"), meta);
    EXPECT_EQ(stored("LUN0Info", "LUNCapacity"), "2097152");
    EXPECT_EQ(stored("LUN0Info", "LUNFileCount"), "2");
    EXPECT_EQ(stored("LUN0Info", "LUNThinAllocate"), "FALSE");
    // A LUN with full allocation has no threshold and stores -1, while the thin one added further
    // down keeps the 80 it was given.
    EXPECT_EQ(stored("LUN0Info", "LUNThreshold"), "-1");
    EXPECT_EQ(stored("LUN0Info", "LUNStatus"), "0");
    EXPECT_EQ(stored("LUN0Info", "LUNBaseType"), "1");
    EXPECT_EQ(stored("LUN0Info", "NAANaming"), "zavo");
    EXPECT_EQ(stored("LUN0Info", "LUNSectorSize"), "512");
    EXPECT_EQ(stored("LUNKey", "LUN_big"), "0");
    EXPECT_EQ(stored("LUN0Init0Info", "accessMode"), "1");
    EXPECT_EQ(stored("LUN0Init0Info", "initiatorLUNNumber"), "-1");
    // The bitmap is hexadecimal with one bit for each LUN index, so LUN 0 sets the lowest bit.
    EXPECT_EQ(stored("init0Info", "initiatorLUNBitmap00"), "00000001");
    // The full size counts as claimed on the volume while the image still has to be allocated. The
    // thin LUN added later leaves this sum as it is.
    EXPECT_EQ(CFG_Get_Instant_Alloc_Size_In_MB(volume), 2097152u);
    EXPECT_EQ(rig::setting("LUN0Info", "LUNOPPercent", progress), "0.00%");
    EXPECT_EQ(CFG_Is_LUN_In_Process(), 1);
    EXPECT_JOURNAL("Snapshot_Add_FBLUN 4 0");

    // Adding a known name again with the same type gives back the existing index and ignores the
    // new size; with another type it is refused. Neither uses up an index, as the next new LUN
    // gets 1.
    EXPECT_EQ(add_lun("big", "1", 0), 0);
    EXPECT_EQ(add_lun("big", "1", 0, ISCSI_LUN_VOLUME), -1);
    EXPECT_EQ(add_lun("thin", "1.5", 1, ISCSI_LUN_FILE, volume, &meta), 1);
    EXPECT_TRUE(meta.ends_with(":001")) << meta;
    EXPECT_EQ(stored("LUN1Info", "LUNCapacity"), "1536");
    EXPECT_EQ(stored("LUN1Info", "LUNThreshold"), "80");
    EXPECT_EQ(stored("LUN1Info", "LUNAllocated"), "0");
    EXPECT_EQ(CFG_Get_Instant_Alloc_Size_In_MB(volume), 2097152u);

    const std::string before = rig::content(store);
    // The name becomes part of the image path and of a key in the configuration, where a slash,
    // colon, equals sign or line break would act as a separator.
    for (const char *refused : {"a/b", "a:b", "a=b", "a\nb", ""})
        EXPECT_EQ(add_lun(refused, "1", 0), -1) << refused;
    EXPECT_EQ(add_lun("nosize", nullptr, 0), -1);
    EXPECT_EQ(rig::content(store), before);

    // A path that already names an image by its meta path is taken over as it stands. No file name
    // is built from the LUN name then, so even a:b is accepted, and the path is cut back to the
    // volume in the caller's buffer.
    std::string given = std::string{volume} + "/.@iscsi.img/iSCSI-old-00000001:001";
    EXPECT_EQ(
        CFG_Add_LUN_Info("a:b", given.data(), "1", 1, 80, nullptr, nullptr, 0, ISCSI_LUN_FILE, nullptr, 512),
        2);
    EXPECT_STREQ(given.c_str(), volume);
    EXPECT_EQ(stored("LUN2Info", "LUNMetaPath"), std::string{volume} + "/.@iscsi.img/iSCSI-old-00000001:001");
}

TEST(LunFiles, OtherBaseTypesKeepTheirOwnKeys) {
    EXPECT_EQ(add_lun("vol", "10", 1, ISCSI_LUN_VOLUME, "/dev/vg1/lv1"), 0);
    EXPECT_EQ(stored("LUN0Info", "LUNLVMPath"), "vg1");
    EXPECT_EQ(stored("LUN0Info", "bEnableVolumeBase"), "TRUE");
    EXPECT_EQ(stored("LUN0Info", "LUNFileCount"), "1");
    // A volume-based LUN has no image folder: the device path itself serves as its meta path.
    EXPECT_EQ(stored("LUN0Info", "LUNMetaPath"), "/dev/vg1/lv1");
    EXPECT_EQ(add_lun("virtual", "10", 0, ISCSI_LUN_VIRTUAL, "/dev/missing"), 1);
    EXPECT_EQ(stored("LUN1Info", "virtual_based"), "1");
    EXPECT_EQ(stored("LUN1Info", "virtual_disk_name"), "vg1");
    EXPECT_EQ(stored("LUN1Info", "LUNSectorSize"), "512");
    EXPECT_EQ(stored("LUN1Info", "LUNFileCount"), rig::missing);
    // Neither of these types has an image file to allocate, so nothing counts as in progress.
    EXPECT_EQ(CFG_Is_LUN_In_Process(), 0);
}

TEST(LunFiles, ImportedLunsTakeTheirFilesSize) {
    // The five bytes beyond 3 MiB are dropped, as the capacity is in whole megabytes. The one-byte
    // file comes to 0 megabytes and is refused below.
    rig::put("/share/Vol1/disk.img", std::string(3 * mib + 5, 'x'));
    rig::put("/share/Vol1/small.img", "x");
    uint64_t size = 0;
    EXPECT_EQ(CFG_Add_Import_LUN_Info("disk", "/share/Vol1/disk.img", "@snap", "disk.img", "4096", &size), 0);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(stored("LUN0Info", "LUNImportPath"), "/share/Vol1/disk.img");
    EXPECT_EQ(stored("LUN0Info", "LUNCapacity"), "3");
    EXPECT_EQ(stored("LUN0Info", "LUNStatus"), "1");
    EXPECT_EQ(stored("LUN0Info", "LUNSectorSize"), "4096");
    EXPECT_EQ(stored("LUN0Info", "LUNBaseType"), rig::missing);
    EXPECT_EQ(stored("LUN0Init0Info", "accessMode"), "1");
    // A known name is answered with its index although the path does not exist; the same path
    // under a new name fails.
    EXPECT_EQ(CFG_Add_Import_LUN_Info("disk", "/nowhere", nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(CFG_Add_Import_LUN_Info("dir", "/share/Vol1", nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(CFG_Add_Import_LUN_Info("none", "/nowhere", nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(CFG_Add_Import_LUN_Info("small", "/share/Vol1/small.img", nullptr, nullptr, nullptr, nullptr),
              -1);
    EXPECT_EQ(CFG_Is_LUN_Valid(1), 0);

    char *name = nullptr;
    // The name comes back in allocated memory that the caller has to free.
    EXPECT_EQ(Parse_File_Import("/share/Vol1/disk.img", &name), 1);
    EXPECT_STREQ(name, "/share/Vol1/disk.img");
    std::free(name);
    rig::put_link("/share/Vol1/link.img", "/share/Vol1/disk.img");
    // Just a regular file counts as an import source: a folder, a symbolic link and a missing path
    // each give 0, even where the link leads to a good file.
    for (const char *path : {"/share/Vol1", "/share/Vol1/link.img", "/nowhere"})
        EXPECT_EQ(Parse_File_Import(path, &name), 0) << path;
    EXPECT_EQ(Parse_File_Import("/share/Vol1/disk.img", nullptr), 0);
}

TEST(LunFiles, ImageFilesAreAllocatedSparseOrFull) {
    rig::put_folder("/share/Vol1");
    EXPECT_EQ(Create_LUN_File("/share/Vol1/sparse", mib, 64, 1, nullptr, nullptr), 0);
    EXPECT_EQ(blocks_of("/share/Vol1/sparse").size, static_cast<off_t>(64 * mib));
    EXPECT_LT(blocks_of("/share/Vol1/sparse").allocated, static_cast<off_t>(mib));
    EXPECT_EQ(rig::mode_of("/share/Vol1/sparse"), 0600u);

    // The context carries the LUN index, through which the status reaches the LUN3Info section,
    // and done counts units of the given size rather than bytes.
    CFG_LUN_PROGRESS context{.lun_index = 3, .total = 4};
    EXPECT_EQ(Create_LUN_File("/share/Vol1/full", mib, 4, 0, nullptr, &context), 0);
    EXPECT_EQ(context.done, 4u);
    EXPECT_GE(blocks_of("/share/Vol1/full").allocated, static_cast<off_t>(4 * mib));
    EXPECT_EQ(stored("LUN3Info", "LUNStatus"), "0");

    rig::put("/share/Vol1/kept", "data");
    // A file that already exists is a success and keeps its content and length, so a repeated
    // creation cannot wipe an image.
    EXPECT_EQ(Create_LUN_File("/share/Vol1/kept", mib, 4, 0, nullptr, nullptr), 0);
    EXPECT_EQ(rig::content("/share/Vol1/kept"), "data");
    EXPECT_EQ(Create_LUN_File("/nowhere/file", mib, 4, 0, nullptr, nullptr), -1);
    EXPECT_EQ(Create_LUN_File(nullptr, mib, 4, 0, nullptr, nullptr), -1);

    refuse_fallocate = true;
    CFG_LUN_PROGRESS zeros{.lun_index = 3, .total = 5};
    // Without fallocate the image is filled unit by unit and the callback can step in: it stops
    // the work at 3 of 5 units, and the result is -ECANCELED.
    EXPECT_EQ(Create_LUN_File("/share/Vol1/zeros", mib, 5, 0, count_progress, &zeros), -ECANCELED);
    EXPECT_EQ(zeros.done, 3u);
    CFG_LUN_PROGRESS whole{.lun_index = 3, .total = 2};
    EXPECT_EQ(Create_LUN_File("/share/Vol1/zeros2", mib, 2, 0, CFG_Set_LUN_Progress, &whole), 0);
    EXPECT_GE(blocks_of("/share/Vol1/zeros2").allocated, static_cast<off_t>(2 * mib));
    EXPECT_EQ(rig::setting("LUN3Info", "LUNOPPercent", progress), "100.00%");
}

TEST(LunFiles, AFullVolumeIsToldApartFromACancel) {
    rig::put_folder("/mnt/small");
    // Eight megabytes cannot fit into a 2 MB tmpfs. Mounting needs rights the test may lack, so a
    // failed mount skips the case.
    const rig::Ran mounted = rig::shell("mount -t tmpfs -o size=2m tmpfs /mnt/small");
    if (mounted.status != 0)
        GTEST_SKIP() << "no tmpfs in this unit: " << mounted.output;
    EXPECT_EQ(Create_LUN_File("/mnt/small/image", mib, 8, 0, nullptr, nullptr), -ENOSPC);
}

TEST(LunFiles, ProgressIsWrittenEveryHundredUnitsAndAnAbortCancels) {
    CFG_LUN_PROGRESS context{.lun_index = 2, .total = 1000};
    context.done = 100;
    // A report is written once done is more than 100 units past the last one. From 0, 100 is not
    // enough but 101 is, giving 101 / 1000 = 10.10%; 150 is just 49 further on, so the file keeps
    // the old text.
    EXPECT_EQ(CFG_Set_LUN_Progress(&context), 0);
    EXPECT_EQ(rig::content(progress), rig::missing);
    context.done = 101;
    EXPECT_EQ(CFG_Set_LUN_Progress(&context), 0);
    EXPECT_EQ(rig::setting("LUN2Info", "LUNOPPercent", progress), "10.10%");
    EXPECT_EQ(context.reported, 101u);
    context.done = 150;
    EXPECT_EQ(CFG_Set_LUN_Progress(&context), 0);
    EXPECT_EQ(rig::setting("LUN2Info", "LUNOPPercent", progress), "10.10%");
    EXPECT_EQ(CFG_Set_LUN_Progress(nullptr), 0);
    EXPECT_EQ(CFG_Set_LUN_Abort(2), 2);
    // The abort flag stored for LUN 2 is turned into a return of 1, which a running allocation
    // takes as a cancel.
    EXPECT_EQ(CFG_Set_LUN_Progress(&context), 1);

    // The third argument adds with 1 and subtracts with 0: 30 - 10 = 20. Taking off 50 more stops
    // at 0 instead of wrapping round to a huge unsigned number.
    EXPECT_EQ(CFG_Update_Instant_Alloc_Size_In_MB(2, "/share/Vol2/.@iscsi.img/x:001", 1, 30), 0);
    EXPECT_EQ(CFG_Update_Instant_Alloc_Size_In_MB(2, "/share/Vol2/.@iscsi.img/x:001", 0, 10), 0);
    EXPECT_EQ(CFG_Get_Instant_Alloc_Size_In_MB("/share/Vol2"), 20u);
    EXPECT_EQ(CFG_Update_Instant_Alloc_Size_In_MB(2, "/share/Vol2/.@iscsi.img/x:001", 0, 50), 0);
    EXPECT_EQ(CFG_Get_Instant_Alloc_Size_In_MB("/share/Vol2"), 0u);
    EXPECT_EQ(CFG_Update_Instant_Alloc_Size_In_MB(2, "/share/Vol2/x", 1, 5), -1);
    EXPECT_EQ(CFG_Update_Instant_Alloc_Size_In_MB(2, nullptr, 1, 5), -1);
}

TEST(LunFiles, EditingRenamesSetsTheThresholdAndPreparesGrowth) {
    rig::put_folder(volume);
    std::string meta;
    ASSERT_EQ(add_lun("one", "1024", 0, ISCSI_LUN_FILE, volume, &meta), 0);
    ASSERT_EQ(add_lun("two", "1", 1), 1);
    rig::put(meta.substr(0, meta.find(':')) + ".000", "");
    const std::string before = rig::content(store);
    char other[] = "two";
    // The name belongs to LUN 1, so the edit fails as a whole and the larger size is not noted
    // either.
    EXPECT_EQ(CFG_Edit_LUN_Info(0, other, volume, "1124", 0, -1), -1);
    EXPECT_EQ(rig::content(store), before);
    // Three edits that succeed without preparing growth: a smaller size, the thin flag set, and a
    // different volume.
    EXPECT_EQ(CFG_Edit_LUN_Info(0, "one", volume, "1000", 0, -1), 0);
    EXPECT_EQ(CFG_Edit_LUN_Info(0, "one", volume, "1124", 1, -1), 0);
    EXPECT_EQ(CFG_Edit_LUN_Info(0, "one", "/share/Vol2", "1124", 0, -1), 0);
    EXPECT_EQ(stored("LUN0Info", "LUNExpandMeta"), rig::missing);

    EXPECT_EQ(CFG_Edit_LUN_Info(0, "first", volume, "1124", 0, -1), 1);
    EXPECT_EQ(stored("LUN0Info", "LUNName"), "first");
    EXPECT_EQ(stored("LUNKey", "LUN_first"), "0");
    EXPECT_EQ(stored("LUNKey", "LUN_one"), rig::missing);
    // Growth is 1124 - 1024 = 100 gigabytes, or 102400 megabytes, in one more image file. It is
    // kept in separate expand keys, and the claim on the volume becomes the old size plus the
    // growth.
    EXPECT_EQ(stored("LUN0Info", "LUNExpandMeta"), meta.substr(0, meta.find(':') + 1) + "002");
    EXPECT_EQ(stored("LUN0Info", "LUNExpandCapacity"), "102400");
    EXPECT_EQ(stored("LUN0Info", "LUNExpandFileCount"), "1");
    EXPECT_EQ(stored("LUN0Info", "LUNStatus"), "3");
    EXPECT_EQ(CFG_Get_Instant_Alloc_Size_In_MB(volume), 1048576u + 102400u);

    const std::string attribute =
        "/sys/kernel/config/target/core/iblock_0/stor_lun1/attrib/tp_threshold_percent";
    rig::put(attribute, "80\n");
    // The new threshold goes both to the configuration and to the attribute of the running kernel
    // target.
    EXPECT_EQ(CFG_Edit_LUN_Info(1, "two", volume, "1", 1, 90), 0);
    EXPECT_EQ(stored("LUN1Info", "LUNThreshold"), "90");
    EXPECT_EQ(rig::content(attribute), "90\n");
    // With 512 image files on record, a larger size is refused.
    rig::set("LUN1Info", "LUNFileCount", "512", store);
    EXPECT_EQ(CFG_Edit_LUN_Info(1, "two", volume, "2", 1, 90), -1);
    EXPECT_EQ(CFG_Edit_LUN_Info(1, "two", volume, nullptr, 1, 90), -1);
    EXPECT_EQ(CFG_Expand_LUN_Info_By_Index(1, 1), 0);
}

TEST(LunFiles, ImageFilesAreCountedFromTheFirstNumber) {
    rig::put_folder(volume);
    const std::string base = std::string{volume} + "/iSCSI-x-00000001";
    for (const char *suffix : {".000", ".001", ".002"})
        rig::put(base + suffix, "");
    const std::string meta = base + ":003";
    // The first argument is the number to start from, so files 001 and 002 of three make 2. A
    // negative start counts from 000.
    EXPECT_EQ(Parse_File_Meta(1, meta.c_str(), nullptr, 0), 2);
    char *names[3] = {};
    EXPECT_EQ(Parse_File_Meta(-1, meta.c_str(), names, 3), 3);
    EXPECT_STREQ(names[0], (base + ".000").c_str());
    EXPECT_STREQ(names[2], (base + ".002").c_str());
    for (char *name : names)
        std::free(name);
}

TEST(LunFiles, ASizeThatIsNoCapacityIsRefused) {
    rig::put_folder(volume);
    ASSERT_EQ(add_lun("one", "1", 1), 0);
    const std::string before = rig::content(store);
    // These texts read as floating-point numbers but give no usable capacity. NaN fails every
    // ordered comparison, so a plain range check can let it through, and 1e30 gigabytes is far
    // beyond 64 bits.
    for (const char *size : {"-1", "-0.5", "nan", "inf", "1e30"}) {
        EXPECT_EQ(add_lun("bad", size, 1), -1) << size;
        EXPECT_EQ(CFG_Edit_LUN_Info(0, "one", volume, size, 1, 80), -1) << size;
    }
    EXPECT_EQ(rig::content(store), before);
}

TEST(LunFiles, ALunThatIsNotThereIsNeitherEditedNorGrown) {
    rig::put_folder(volume);
    ASSERT_EQ(add_lun("one", "1", 1), 0);
    const std::string before = rig::content(store);
    EXPECT_EQ(CFG_Edit_LUN_Info(5, "ghost", "", "2", 0, 80), -1);
    EXPECT_EQ(CFG_Edit_LUN_Info(5, "ghost", volume, "2", 1, 80), -1);
    EXPECT_EQ(CFG_Expand_LUN_Info_By_Index(5, 2048), -1);
    EXPECT_EQ(rig::content(store), before);
    // The new LUN gets index 1, so the failed calls on index 5 left no record behind.
    EXPECT_EQ(add_lun("ghost", "1", 1), 1);
}
