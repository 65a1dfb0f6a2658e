/*
 * Checks replacing, copying, moving and removing of files, partly with system calls that are made
 * to fail. The interposed calls and the two rig hooks ask fails() first, which records a call and
 * counts down to one injected error. That state is shared, so the countdown must be negative and
 * the unsupported set empty again before results are checked. Other tests use real conditions:
 * full or foreign file systems, killed and racing writers, links and ACLs.
 */
#include "support/replace_file.h"

#include "support/file.h"
#include "support/text.h"
#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <csignal>
#include <cstdarg>
#include <linux/capability.h>
#include <map>
#include <random>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using namespace ostra;

namespace {

// Negative means that nothing is injected or recorded. Otherwise it is the number of calls still
// let through: with 2, two pass, the third fails and the counter ends at -1, so any cleanup after
// the failure works and goes unrecorded.
int calls_until_failure = -1;
rig::Lines calls;
// The calls of extended attributes that say that the file system has no such thing.
std::set<std::string, std::less<>> unsupported;

bool fails(const char *call) {
    // Comes before the countdown, so an unsupported call is neither recorded nor counted.
    if (unsupported.contains(call)) {
        errno = ENOTSUP;
        return true;
    }
    if (calls_until_failure < 0)
        return false;
    calls.emplace_back(call);
    if (calls_until_failure-- > 0)
        return false;
    errno = EIO;
    return true;
}

using AttributeMap = std::map<std::string, std::string>;

// Read and written through paths, which the library does not use, so that no call of these is counted.
AttributeMap attributes_of(const std::string &path) {
    // 64 KiB is the most Linux returns for a list or a value. An error gives -1, clamped to 0, so
    // a file system without attributes reads as an empty map.
    std::string names(65536, '\0');
    names.resize(std::max<ssize_t>(llistxattr(path.c_str(), names.data(), names.size()), 0));
    AttributeMap attributes;
    // The kernel ends each name with a NUL. The length 1 is needed because the literal alone would
    // convert to an empty view.
    for (const std::string_view name : split_words(names, {"\0", 1})) {
        std::string key{name}, value(65536, '\0');
        value.resize(std::max<ssize_t>(lgetxattr(path.c_str(), key.c_str(), value.data(), value.size()), 0));
        attributes.emplace(std::move(key), std::move(value));
    }
    return attributes;
}

void put_attributes(const std::string &path, const AttributeMap &attributes) {
    for (const auto &[name, value] : attributes)
        ASSERT_EQ(lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0), 0) << name;
}

// The comma operator makes the registration part of an initializer, so no test has to call it. The
// hook uses calls and unsupported, which are defined above and therefore constructed earlier.
const bool opening_may_fail = (rig::on_openat([](const char *) -> std::optional<int> {
                                   return fails("openat") ? std::optional{-1} : std::nullopt;
                               }),
                               true);
const bool renaming_may_fail = (rig::on_renameat([] { return fails("renameat"); }), true);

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
INTERPOSED ssize_t flistxattr(int fd, char *list, size_t size) noexcept {
    return fails("flistxattr") ? -1 : REAL(flistxattr)(fd, list, size);
}
INTERPOSED ssize_t fgetxattr(int fd, const char *name, void *value, size_t size) noexcept {
    return fails("fgetxattr") ? -1 : REAL(fgetxattr)(fd, name, value, size);
}
INTERPOSED int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags) noexcept {
    return fails("fsetxattr") ? -1 : REAL(fsetxattr)(fd, name, value, size, flags);
}
INTERPOSED int fremovexattr(int fd, const char *name) noexcept {
    return fails("fremovexattr") ? -1 : REAL(fremovexattr)(fd, name);
}

TEST(ReplaceFile, ReportsEveryFailedCallAndLeavesAWholeFile) {
    // A draft is given the old owner only when it does not have it already.
    const bool other_owner = rig::has_many_ids();
    for (int failing = 0;; ++failing) {
        rig::put("/data/file", "old", 0640);
        put_attributes("/data/file", {{"user.note", "kept"}});
        if (other_owner) {
            ASSERT_EQ(chown("/data/file", 1000, 100), 0);
        }
        calls.clear();
        calls_until_failure = failing;
        const Status status = replace_file("/data/file", "the new");
        // A counter still at 0 or more was not used up, so nothing failed. Resetting it here also
        // keeps the checks below from being counted or failed.
        const bool all_worked = std::exchange(calls_until_failure, -1) >= 0;

        SCOPED_TRACE(calls.back());
        // When the call before the failed one is renameat, an error is reported although the new
        // content is already in place. With only one recorded call the index is -1, as -2 would
        // lie before the start.
        const bool renamed = all_worked || calls.end()[-2 + (calls.size() < 2)] == "renameat";
        EXPECT_EQ(bool(status), all_worked);
        EXPECT_EQ(rig::content("/data/file"), renamed ? "the new" : "old");
        EXPECT_EQ(rig::mode_of("/data/file"), 0640);
        EXPECT_EQ(attributes_of("/data/file"), (AttributeMap{{"user.note", "kept"}}));
        EXPECT_EQ(rig::names_in("/data"), rig::Lines{"file"});
        if (all_worked)
            break;
    }
    // The draft has the old file's owner (given only when it differs), attributes and mode before it holds
    // anything.
    rig::Lines expected{"flistxattr", "fsetxattr", "fchmod", "write", "fsync", "renameat", "fsync"};
    if (other_owner)
        expected.insert(expected.begin(), "fchown");
    // Only the tail of the last round, the one without a failure, is compared; the calls before it
    // may vary.
    EXPECT_EQ(rig::Lines(calls.end() - static_cast<long>(expected.size()), calls.end()), expected);
    struct stat info {};
    ASSERT_EQ(stat("/data/file", &info), 0);
    EXPECT_EQ(info.st_uid, other_owner ? 1000U : geteuid());
}

TEST(ReplaceFile, KeepsExtendedAttributes) {
    // The bytes run through all 256 values, NUL included: 252 is followed by 259, which is cut to
    // 3. A value treated as a C string would come back short.
    std::string binary(300, '\0');
    for (size_t at = 0; at < binary.size(); ++at)
        binary[at] = static_cast<char>(at * 7);
    // The unit owns its tmpfs, so it may set security labels there, but trusted.* needs the machine's root.
    // A file capability, which a change of owner and a write would clear.
    vfs_cap_data capability{.magic_etc = VFS_CAP_REVISION_2 | VFS_CAP_FLAGS_EFFECTIVE,
                            .data = {{.permitted = 1u << CAP_NET_BIND_SERVICE}}};
    const AttributeMap old{
        {"user.note", "kept"},
        {"user.large", binary},
        {"security.label", "system_u:object_r:etc_t:s0"},
        {"security.capability", {reinterpret_cast<char *>(&capability), sizeof capability}}};
    rig::put("/data/file", "old", 0640);
    put_attributes("/data/file", old);

    ASSERT_TRUE(replace_file("/data/file", "new"));
    EXPECT_EQ(attributes_of("/data/file"), old);
    EXPECT_EQ(rig::mode_of("/data/file"), 0640);
    ASSERT_TRUE(replace_file("/data/file", "secret", owner_only));
    EXPECT_EQ(attributes_of("/data/file"), old);
    EXPECT_EQ(rig::mode_of("/data/file"), 0600);
    EXPECT_EQ(rig::content("/data/file"), "secret");

    // On a file system without attributes there are none to keep, and what it keeps itself is its own.
    for (const char *call : {"flistxattr", "fsetxattr"}) {
        // ENOTSUP must not fail the replacement, unlike the EIO of the countdown. The call's name
        // serves as content, so each round has something new to write.
        unsupported = {call};
        EXPECT_TRUE(replace_file("/data/file", call)) << call;
        unsupported.clear();
        EXPECT_EQ(rig::content("/data/file"), call);
    }
}

TEST(ReplaceFile, KeepsTheAclAndTakesNoneFromTheFolder) {
    SKIP_UNLESS_MANY_IDS();
    rig::put("/data/plain", "old", 0640);
    rig::put("/data/shared", "old", 0640);
    // Both files are older than the folder's default ACL and lack its entry for 501, but a draft
    // created in the folder from now on would inherit it.
    ASSERT_EQ(rig::shell("setfacl -m u:500:rw /data/shared && setfacl -d -m u:501:rwx /data").status, 0);
    const auto acl = [](const std::string &path) { return rig::shell("getfacl -cp " + path).output; };
    const std::string shared = acl("/data/shared");
    EXPECT_HAS(shared, "user:500:rw-");

    ASSERT_TRUE(replace_file("/data/plain", "new"));
    EXPECT_EQ(attributes_of("/data/plain"), AttributeMap{});
    EXPECT_EQ(rig::mode_of("/data/plain"), 0640);
    ASSERT_TRUE(replace_file("/data/shared", "new"));
    EXPECT_EQ(acl("/data/shared"), shared);
    // A stated mode bounds the ACL as chmod does: nobody else reads the secret.
    ASSERT_TRUE(replace_file("/data/shared", "secret", owner_only));
    // In a file with an ACL the group bits of the mode are the mask: 0600 makes it ---, so the rw-
    // of 500 grants nothing.
    EXPECT_HAS(acl("/data/shared"), "user:500:rw-\t#effective:---");
    EXPECT_EQ(rig::mode_of("/data/shared"), 0600);
    // A new file is made as open(2) makes it, with the folder's default ACL.
    ASSERT_TRUE(replace_file("/data/new", "new"));
    EXPECT_HAS(acl("/data/new"), "user:501:rwx");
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
    // The lengths differ as well as the letters, so a truncated or mixed file equals neither.
    const std::string versions[] = {std::string(300'000, 'a'), std::string(200'000, 'b')};
    rig::put("/data/file", versions[0]);
    std::minstd_rand random;
    for (int round = 0; round < 150; ++round) {
        const pid_t writer = rig::in_child([&] {
            // The turns go 0, 1, 0 and so on. The child returns only when a replacement fails, so
            // dying of SIGKILL below also shows that none did.
            for (int turn = 0; replace_file("/data/file", versions[turn]);)
                turn = 1 - turn;
            return 1;
        });
        usleep(random() % 3000);
        kill(writer, SIGKILL);
        ASSERT_EQ(rig::exit_status_of(writer), 128 + SIGKILL);
        const std::string found = rig::content("/data/file");
        ASSERT_TRUE(found == versions[0] || found == versions[1]);
        // The file and at most one abandoned draft: what killed writers leave must not pile up
        // over the rounds.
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
                // Another writer may have come in between, so any letter will do if it fills the
                // file. In an empty string found[0] is NUL and the comparison fails.
                const std::string found = rig::content("/data/file");
                ASSERT_EQ(found, std::string(5000, found[0]));
            }
        });
}

TEST(ReplaceFile, FollowsLinksAndSkipsUnchangedContent) {
    rig::put_folder("/data/real");
    // The target is relative to the link's folder and does not exist yet, so writing through the
    // link has to create it.
    rig::put_link("/data/link", "real/file");
    ASSERT_TRUE(replace_file("/data/link", "secret", owner_only));
    EXPECT_TRUE(is_link("/data/link"));
    EXPECT_EQ(rig::mode_of("/data/real/file"), 0600);

    const ino_t before = rig::inode_of("/data/link");
    ASSERT_TRUE(replace_file("/data/link", "secret"));
    EXPECT_EQ(rig::inode_of("/data/link"), before);

    const Fd folder = open_fd("/data", O_RDONLY);
    // This one does not follow the link: the name itself becomes a regular file and the old target
    // stays.
    ASSERT_TRUE(replace_file_at(folder.get(), "link", "other"));
    EXPECT_FALSE(is_link("/data/link"));
    EXPECT_EQ(rig::content("/data/real/file"), "secret");

    // Devices are written in place: ENOSPC comes from a write to /dev/full itself, not from a
    // draft.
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
    // lchown changes the link, where chown would change /data/file. A link that belongs to 500 and
    // not to the caller is refused, and its target stays as it was.
    ASSERT_EQ(lchown("/tmp/work", 500, 100), 0);
    EXPECT_EQ(replace_file("/tmp/work", "planted").error(), EACCES);
    EXPECT_EQ(rig::content("/data/file"), "new");
}

TEST(Housekeeping, CopiesMovesAndRemovesLikeTheTools) {
    rig::put("/data/a", "text", 0600);
    put_attributes("/data/a", {{"user.source", "a"}});
    rig::put("/data/kept/file", "kept");
    rig::put_folder("/mnt/disk");
    // On a second file system rename(2) gives EXDEV, so a move has to copy and then remove.
    ASSERT_EQ(mount("tmpfs", "/mnt/disk", "tmpfs", 0, ""), 0);
    rig::put("/mnt/disk/c", "old", 0644);
    put_attributes("/mnt/disk/c", {{"user.target", "c"}});
    ASSERT_TRUE(copy_file("/data/a", "/data/b"));
    EXPECT_EQ(attributes_of("/data/b"), AttributeMap{});
    ASSERT_TRUE(move_file("/data/b", "/mnt/disk/c"));
    EXPECT_EQ(rig::content("/mnt/disk/c"), "text");
    EXPECT_EQ(rig::mode_of("/mnt/disk/c"), 0600);
    EXPECT_EQ(attributes_of("/mnt/disk/c"), AttributeMap{});
    EXPECT_FALSE(exists("/data/b"));

    // An existing target keeps its attributes, and a moved file takes its own along, but where the file
    // system holds none.
    rig::put("/data/d", "old");
    put_attributes("/data/d", {{"user.note", "d"}});
    ASSERT_TRUE(copy_file("/data/a", "/data/d"));
    EXPECT_EQ(attributes_of("/data/d"), (AttributeMap{{"user.note", "d"}}));
    ASSERT_TRUE(move_file("/data/d", "/mnt/disk/c"));
    EXPECT_EQ(attributes_of("/mnt/disk/c"), (AttributeMap{{"user.note", "d"}}));
    rig::put_folder("/mnt/plain");
    // /data/a still has user.source; the move has to succeed although that is lost.
    ASSERT_EQ(mount("ramfs", "/mnt/plain", "ramfs", 0, ""), 0);
    ASSERT_TRUE(move_file("/data/a", "/mnt/plain/e"));
    EXPECT_EQ(rig::content("/mnt/plain/e"), "text");
    EXPECT_FALSE(exists("/data/a"));

    // The link has to be removed as a link, without descending into /data/kept.
    rig::put_link("/tree/deep/link", "/data/kept");
    EXPECT_TRUE(remove_tree("/tree"));
    EXPECT_FALSE(exists("/tree"));
    EXPECT_EQ(rig::content("/data/kept/file"), "kept");
    // The path ends in .. and so names /data, the parent of the folder it mentions.
    EXPECT_FALSE(remove_tree("/data/kept/.."));
}
