#include <ostra/system.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr char task_file[] = "/tmp/z_status/backup";

} // namespace

TEST(TaskStatus, IsInitialisedUpdatedAndReadBack) {
    EXPECT_EQ(Is_ZUI_Status_File_Exist("backup"), 0);
    EXPECT_EQ(Init_ZUI_Status_Info("backup"), 0);
    EXPECT_EQ(rig::mode_of("/tmp/z_status") & 07777, 0755u);
    EXPECT_EQ(Is_ZUI_Status_File_Exist("backup"), 1);

    ZUI_STATUS_INFO info{.uptime = -1, .status = -1, .progress = -1, .token = "x", .err_code = -1};
    EXPECT_EQ(Get_ZUI_Status_Info(&info, "backup"), 0);
    EXPECT_GT(info.uptime, 0);
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.progress, 0);
    EXPECT_EQ(info.err_code, 0);
    const std::string token = info.token;
    EXPECT_EQ(token.size(), 6u);
    EXPECT_EQ(rig::setting("backup", "z_status_token", task_file), token);
    EXPECT_EQ(rig::setting("backup", "z_uptime", task_file), std::to_string(info.uptime));

    EXPECT_EQ(Update_ZUI_Status_Status(2, "backup"), 0);
    EXPECT_EQ(Update_ZUI_Status_Progress(40, "backup"), 0);
    EXPECT_EQ(Update_ZUI_Status_Err_Code(-5, "backup"), 0);
    EXPECT_EQ(Get_ZUI_Status_Info(&info, "backup"), 0);
    EXPECT_EQ(info.status, 2);
    EXPECT_EQ(info.progress, 40);
    EXPECT_EQ(info.err_code, -5);
    EXPECT_EQ(info.token, token);

    // Initialising a running task again gives it a new token and zeros.
    EXPECT_EQ(Init_ZUI_Status_Info("backup"), 0);
    EXPECT_EQ(Get_ZUI_Status_Info(&info, "backup"), 0);
    EXPECT_NE(info.token, token);
    EXPECT_EQ(info.progress, 0);

    const ZUI_STATUS_INFO set{
        .uptime = 1234567890123, .status = 7, .progress = 99, .token = "abcdef", .err_code = 3};
    {
        const rig::Replacements counted{task_file};
        EXPECT_EQ(Set_ZUI_Status_Info(&set, "backup"), 0);
        EXPECT_EQ(counted.count(), 1);
    }
    EXPECT_EQ(Get_ZUI_Status_Info(&info, "backup"), 0);
    EXPECT_EQ(info.uptime, 1234567890123);
    EXPECT_STREQ(info.token, "abcdef");
    EXPECT_EQ(info.err_code, 3);

    // A token that fills its field without its end is refused, and nothing of the record is written.
    ZUI_STATUS_INFO unended = set;
    unended.status = 8;
    std::memset(unended.token, 'z', sizeof unended.token);
    const std::string before = rig::content(task_file);
    EXPECT_EQ(Set_ZUI_Status_Info(&unended, "backup"), -1);
    EXPECT_EQ(rig::content(task_file), before);

    EXPECT_EQ(Remove_ZUI_Status_File("backup"), 0);
    EXPECT_FALSE(rig::present(task_file));
    EXPECT_EQ(Remove_ZUI_Status_File("backup"), 0);
}

TEST(TaskStatus, MissingOrPartialFiles) {
    EXPECT_EQ(Update_ZUI_Status_Progress(10, "never"), -1);
    EXPECT_FALSE(rig::present("/tmp/z_status/never"));
    ZUI_STATUS_INFO info{.uptime = 5, .status = 6, .progress = 7, .token = "keep", .err_code = 8};
    EXPECT_EQ(Get_ZUI_Status_Info(&info, "never"), -1);
    EXPECT_EQ(info.uptime, 5);
    EXPECT_STREQ(info.token, "keep");

    rig::put("/tmp/z_status/partial", "[partial]\nz_status = 4\nz_status_token = abcdefghij\n");
    EXPECT_EQ(Create_ZUI_Status_File("partial"), 0);
    EXPECT_EQ(Get_ZUI_Status_Info(&info, "partial"), 0);
    EXPECT_EQ(info.uptime, 0);
    EXPECT_EQ(info.status, 4);
    EXPECT_EQ(info.progress, 0);
    EXPECT_STREQ(info.token, "abcdef");

    EXPECT_EQ(Create_ZUI_Status_File("empty"), 0);
    EXPECT_EQ(rig::content("/tmp/z_status/empty"), "");
    EXPECT_EQ(Update_ZUI_Status_Status(1, "empty"), 0);
    EXPECT_EQ(rig::setting("empty", "z_status", "/tmp/z_status/empty"), "1");

    rig::put_folder("/tmp/z_status/folder/inside");
    EXPECT_EQ(Remove_ZUI_Status_File("folder"), -1);
}

TEST(TaskStatus, RefusesNamesThatLeaveTheFolder) {
    rig::put("/tmp/z_status/..x", "");
    const std::string long_name(243, 'n');
    for (const char *name : {"", ".", "..", "a/b", "../etc", "a]b", "a\nb", long_name.c_str()}) {
        EXPECT_EQ(Init_ZUI_Status_Info(name), -1) << name;
        EXPECT_EQ(Create_ZUI_Status_File(name), -1) << name;
        EXPECT_EQ(Update_ZUI_Status_Status(1, name), -1) << name;
        EXPECT_EQ(Remove_ZUI_Status_File(name), -1) << name;
        EXPECT_EQ(Is_ZUI_Status_File_Exist(name), 0) << name;
        ZUI_STATUS_INFO info{};
        EXPECT_EQ(Get_ZUI_Status_Info(&info, name), -1) << name;
    }
    EXPECT_EQ(rig::names_in("/tmp/z_status"), rig::Lines{"..x"});
    EXPECT_EQ(Init_ZUI_Status_Info(std::string(242, 'n').c_str()), 0);
    EXPECT_EQ(Init_ZUI_Status_Info(nullptr), -1);
    EXPECT_EQ(Set_ZUI_Status_Info(nullptr, "task"), -1);
    EXPECT_EQ(Get_ZUI_Status_Info(nullptr, "task"), -1);
}

// Anyone may put a link or a folder of their own at the folder's name in /tmp before the first task: the task
// files are never written through either.
TEST(TaskStatus, AFolderPutInPlaceOfTheLibrarysIsNotWrittenThrough) {
    rig::put_folder("/tmp/elsewhere");
    ASSERT_EQ(symlink("/tmp/elsewhere", "/tmp/z_status"), 0);
    EXPECT_EQ(Init_ZUI_Status_Info("backup"), 0);
    EXPECT_TRUE(rig::names_in("/tmp/elsewhere").empty());
    struct stat info {};
    ASSERT_EQ(lstat("/tmp/z_status", &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(rig::setting("backup", "z_status", task_file), "0");

    for (const auto &[owner, mode] : {std::pair{1000u, 0755u}, std::pair{0u, 0777u}}) {
        rig::erase("/tmp/z_status");
        rig::put_folder("/tmp/z_status");
        ASSERT_EQ(chown("/tmp/z_status", owner, owner), 0);
        ASSERT_EQ(chmod("/tmp/z_status", mode), 0);
        EXPECT_EQ(Init_ZUI_Status_Info("backup"), -1) << owner << " " << mode;
        EXPECT_EQ(Update_ZUI_Status_Status(1, "backup"), -1);
        EXPECT_EQ(Is_ZUI_Status_File_Exist("backup"), 0);
        EXPECT_TRUE(rig::names_in("/tmp/z_status").empty());
    }
}
