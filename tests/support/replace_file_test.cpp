#include "support/replace_file.h"

#include "support/file.h"
#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <csignal>
#include <cstdarg>
#include <random>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace ostra;

namespace {

int calls_until_failure = -1;
rig::Lines calls;

bool fails(const char *call) {
    if (calls_until_failure < 0)
        return false;
    calls.emplace_back(call);
    if (calls_until_failure-- > 0)
        return false;
    errno = EIO;
    return true;
}

const bool opening_may_fail = (rig::on_openat([](const char *) -> std::optional<int> {
                                   return fails("openat") ? std::optional{-1} : std::nullopt;
                               }),
                               true);

} // namespace

INTERPOSED int fstatat(int folder, const char *name, struct stat *info, int flags) noexcept {
    return folder != AT_FDCWD && fails("fstatat") ? -1 : REAL(fstatat)(folder, name, info, flags);
}
INTERPOSED int lstat(const char *path, struct stat *info) noexcept {
    return fails("lstat") ? -1 : REAL(lstat)(path, info);
}
INTERPOSED int fstat(int fd, struct stat *info) noexcept {
    return fails("fstat") ? -1 : REAL(fstat)(fd, info);
}
INTERPOSED int flock(int fd, int how) noexcept { return fails("flock") ? -1 : REAL(flock)(fd, how); }
INTERPOSED int fchown(int fd, uid_t user, gid_t group) noexcept {
    return fails("fchown") ? -1 : REAL(fchown)(fd, user, group);
}
INTERPOSED int fchmod(int fd, mode_t mode) noexcept { return fails("fchmod") ? -1 : REAL(fchmod)(fd, mode); }
INTERPOSED ssize_t write(int fd, const void *data, size_t size) {
    return fails("write") ? -1 : REAL(write)(fd, data, size);
}
INTERPOSED int fsync(int fd) { return fails("fsync") ? -1 : REAL(fsync)(fd); }
INTERPOSED int renameat(int from_folder, const char *from, int to_folder, const char *to) noexcept {
    return fails("renameat") ? -1 : REAL(renameat)(from_folder, from, to_folder, to);
}

TEST(ReplaceFile, ReportsEveryFailedCallAndLeavesAWholeFile) {
    // A draft is given the old owner only when it does not have it already.
    const bool other_owner = rig::has_many_ids();
    for (int failing = 0;; ++failing) {
        rig::put("/data/file", "old", 0640);
        if (other_owner) {
            ASSERT_EQ(chown("/data/file", 1000, 100), 0);
        }
        calls.clear();
        calls_until_failure = failing;
        const Status status = replace_file("/data/file", "the new");
        const bool all_worked = std::exchange(calls_until_failure, -1) >= 0;

        SCOPED_TRACE(calls.back());
        const bool renamed = all_worked || calls.end()[-2 + (calls.size() < 2)] == "renameat";
        EXPECT_EQ(bool(status), all_worked);
        EXPECT_EQ(rig::content("/data/file"), renamed ? "the new" : "old");
        EXPECT_EQ(rig::mode_of("/data/file"), 0640);
        EXPECT_EQ(rig::names_in("/data"), rig::Lines{"file"});
        if (all_worked)
            break;
    }
    EXPECT_EQ(
        rig::Lines(calls.end() - 6, calls.end()),
        (rig::Lines{other_owner ? "fchown" : "fstatat", "fchmod", "write", "fsync", "renameat", "fsync"}));
    struct stat info {};
    ASSERT_EQ(stat("/data/file", &info), 0);
    EXPECT_EQ(info.st_uid, other_owner ? 1000U : geteuid());
}

TEST(ReplaceFile, LeavesTheOldFileOnAFullDisk) {
    rig::put_folder("/data");
    ASSERT_EQ(mount("tmpfs", "/data", "tmpfs", 0, "size=64k"), 0);
    rig::put("/data/file", "old");
    EXPECT_EQ(replace_file("/data/file", std::string(100'000, 'x')).error(), ENOSPC);
    EXPECT_EQ(rig::content("/data/file"), "old");
    EXPECT_EQ(rig::names_in("/data"), rig::Lines{"file"});
}

TEST(ReplaceFile, SurvivesKilledWriters) {
    const std::string versions[] = {std::string(300'000, 'a'), std::string(200'000, 'b')};
    rig::put("/data/file", versions[0]);
    std::minstd_rand random;
    for (int round = 0; round < 150; ++round) {
        const pid_t writer = rig::in_child([&] {
            for (int turn = 0; replace_file("/data/file", versions[turn]);)
                turn = 1 - turn;
            return 1;
        });
        usleep(random() % 3000);
        kill(writer, SIGKILL);
        ASSERT_EQ(rig::exit_status_of(writer), 128 + SIGKILL);
        const std::string found = rig::content("/data/file");
        ASSERT_TRUE(found == versions[0] || found == versions[1]);
        ASSERT_LE(rig::names_in("/data").size(), 2);
    }
    ASSERT_TRUE(replace_file("/data/file", "last"));
    EXPECT_EQ(rig::names_in("/data"), rig::Lines{"file"});
}

TEST(ReplaceFile, LetsUnlockedWritersRace) {
    rig::put_folder("/data");
    std::vector<std::jthread> writers;
    for (const char letter : {'a', 'b', 'c', 'd'})
        writers.emplace_back([letter] {
            for (int round = 0; round < 200; ++round) {
                ASSERT_TRUE(replace_file("/data/file", std::string(5000, letter)));
                const std::string found = rig::content("/data/file");
                ASSERT_EQ(found, std::string(5000, found[0]));
            }
        });
}

TEST(ReplaceFile, FollowsLinksAndSkipsUnchangedContent) {
    rig::put_folder("/data/real");
    rig::put_link("/data/link", "real/file");
    ASSERT_TRUE(replace_file("/data/link", "secret", owner_only));
    EXPECT_TRUE(is_link("/data/link"));
    EXPECT_EQ(rig::mode_of("/data/real/file"), 0600);

    const ino_t before = rig::inode_of("/data/link");
    ASSERT_TRUE(replace_file("/data/link", "secret"));
    EXPECT_EQ(rig::inode_of("/data/link"), before);

    const Fd folder = open_fd("/data", O_RDONLY);
    ASSERT_TRUE(replace_file_at(folder.get(), "link", "other"));
    EXPECT_FALSE(is_link("/data/link"));
    EXPECT_EQ(rig::content("/data/real/file"), "secret");

    EXPECT_TRUE(replace_file("/dev/null", "x"));
    EXPECT_EQ(replace_file("/dev/full", "x").error(), ENOSPC);
}

TEST(ReplaceFile, KeepsTheOwnerAndRefusesAPlantedLink) {
    SKIP_UNLESS_MANY_IDS();
    rig::put("/data/file", "old");
    ASSERT_EQ(chown("/data/file", 500, 100), 0);
    ASSERT_TRUE(replace_file("/data/file", "new"));
    EXPECT_EQ(file_info("/data/file")->st_uid, 500);

    rig::put_link("/tmp/work", "/data/file");
    ASSERT_EQ(lchown("/tmp/work", 500, 100), 0);
    EXPECT_EQ(replace_file("/tmp/work", "planted").error(), EACCES);
    EXPECT_EQ(rig::content("/data/file"), "new");
}

TEST(Housekeeping, CopiesMovesAndRemovesLikeTheTools) {
    rig::put("/data/a", "text", 0600);
    rig::put("/data/kept/file", "kept");
    rig::put_folder("/mnt/disk");
    ASSERT_EQ(mount("tmpfs", "/mnt/disk", "tmpfs", 0, ""), 0);
    ASSERT_TRUE(copy_file("/data/a", "/data/b"));
    ASSERT_TRUE(move_file("/data/b", "/mnt/disk/c"));
    EXPECT_EQ(rig::content("/mnt/disk/c"), "text");
    EXPECT_EQ(rig::mode_of("/mnt/disk/c"), 0600);
    EXPECT_FALSE(exists("/data/b"));

    rig::put_link("/tree/deep/link", "/data/kept");
    EXPECT_TRUE(remove_tree("/tree"));
    EXPECT_FALSE(exists("/tree"));
    EXPECT_EQ(rig::content("/data/kept/file"), "kept");
    EXPECT_FALSE(remove_tree("/data/kept/.."));
}
