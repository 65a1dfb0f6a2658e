#include <ostra/sharing.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstdio>
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char ann_keys[] = "/share/homes/ann/.ssh";

/// A fresh public key and the MD5 fingerprint that ssh-keygen gives for it.
std::pair<std::string, std::string> new_key(const std::string &name) {
    const std::string path = "/tmp/" + name;
    const rig::Ran made = rig::shell(fmt::format("ssh-keygen -q -t ed25519 -N '' -C {} -f {}", name, path));
    EXPECT_EQ(made.status, 0) << made.output;
    const rig::Ran listed = rig::shell(fmt::format("ssh-keygen -E MD5 -lf {}.pub | cut -d' ' -f2", path));
    std::string key = rig::content(path + ".pub");
    key.pop_back();
    return {key, listed.output.substr(4, listed.output.size() - 5)};
}

void ann() {
    rig::add_user("ann", 1000, 100, "/share/homes/ann");
    rig::put_folder("/share/homes/ann");
}

} // namespace

TEST(SshKeys, AddedKeysReachTheKeyFile) {
    ann();
    const auto [key, fingerprint] = new_key("first");
    EXPECT_EQ(Add_Sshd_User_Key("ann", "laptop", (key + "  \n").c_str(), 1), 0);
    EXPECT_EQ(rig::content(std::string{ann_keys} + "/authorized_keys"), key + "\n");
    EXPECT_EQ(rig::mode_of(std::string{ann_keys} + "/authorized_keys") & 0777, 0600);
    EXPECT_EQ(rig::mode_of(ann_keys) & 0777, 0700);

    SSHD_USER_KEY *keys = nullptr;
    int count = 0;
    ASSERT_EQ(List_Sshd_Keys("ann", &keys, &count), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::string{keys[0].id}, fingerprint);
    EXPECT_EQ(std::string{keys[0].fingerprint}, fingerprint);
    EXPECT_STREQ(keys[0].title, "laptop");
    EXPECT_STREQ(keys[0].user, "ann");
    EXPECT_EQ(keys[0].enable, 1);
    EXPECT_GT(keys[0].create_time, 1);
    free(keys);

    EXPECT_EQ(Add_Sshd_User_Key("ann", "again", (key + "\t").c_str(), 1), -ESRCH);
    char text[] = "ssh-dss AAAAB3NzaC1kc3MAAACBAP";
    EXPECT_EQ(Sshd_Get_Fingerprint(text, text, sizeof text), -EIO);
    EXPECT_EQ(Add_Sshd_User_Key("ann", "bad", "not a key", 1), -EIO);
    EXPECT_EQ(Add_Sshd_User_Key("ann", "two", (key + "\n" + key).c_str(), 1), -EIO);
    EXPECT_EQ(Verify_Sshd_User_Key(nullptr, key.c_str()), 0);
}

TEST(SshKeys, RebuildingWaitsForTheWriters) {
    ann();
    const auto [key, fingerprint] = new_key("first");
    ASSERT_EQ(Add_Sshd_User_Key("ann", "laptop", key.c_str(), 1), 0);
    const std::string key_file = std::string{ann_keys} + "/authorized_keys";
    const int writers = open("/var/lock/sshd_user_key_config.lock", O_RDWR | O_CLOEXEC);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(writers, F_SETLK, &whole), 0);
    rig::put(key_file, "stale\n");
    const pid_t rebuilder = rig::in_child([] { return Apply_Sshd_Key_File("ann"); });
    usleep(300 * 1000);
    EXPECT_EQ(rig::content(key_file), "stale\n");
    close(writers);
    EXPECT_EQ(rig::exit_status_of(rebuilder), 0);
    EXPECT_EQ(rig::content(key_file), key + "\n");
}

TEST(SshKeys, SwitchesRetitlesAndRemoves) {
    ann();
    const auto [first, first_print] = new_key("first");
    const auto [second, second_print] = new_key("second");
    ASSERT_EQ(Add_Sshd_User_Key("ann", "one", first.c_str(), 1), 0);
    ASSERT_EQ(Add_Sshd_User_Key("ann", "two", second.c_str(), 0), 0);
    const std::string key_file = std::string{ann_keys} + "/authorized_keys";
    EXPECT_EQ(rig::content(key_file), first + "\n");

    EXPECT_EQ(Enable_Sshd_User_Key("ann", second_print.c_str(), 1), 0);
    EXPECT_EQ(rig::content(key_file), first + "\n" + second + "\n");
    EXPECT_EQ(Update_Sshd_User_Key_title("ann", first_print.c_str(), "work"), 0);
    EXPECT_EQ(Enable_Sshd_User_Key("ann", "00:11", 1), -ENOEXEC);

    SSHD_USER_KEY found;
    std::string id = first_print + " \n";
    EXPECT_EQ(Get_Sshd_User_Key("ann", id.data(), &found), 0);
    EXPECT_STREQ(found.title, "work");
    std::string by_key = second;
    EXPECT_EQ(Get_Sshd_User_Key_By_Key("ann", by_key.data(), &found), 0);
    EXPECT_EQ(std::string{found.id}, second_print);

    EXPECT_EQ(Remove_Sshd_User_Key("ann", first_print.c_str()), 0);
    EXPECT_EQ(rig::content(key_file), second + "\n");
    EXPECT_EQ(Remove_Sshd_User_Key("ann", first_print.c_str()), -1);
}

TEST(SshKeys, AUserHasAtMostAHundredKeys) {
    ann();
    std::string records;
    for (int i = 0; i < 100; ++i)
        records += fmt::format("[{:02x}]\nkey = ssh-ed25519 AAAA{}\nenable = 0\n", i, i);
    rig::put(std::string{ann_keys} + "/.authorized_keys.conf", records);
    EXPECT_EQ(Add_Sshd_User_Key("ann", "one too many", new_key("k").first.c_str(), 1), -ENXIO);
    EXPECT_EQ(rig::content(std::string{ann_keys} + "/.authorized_keys.conf"), records);
    EXPECT_EQ(Get_Sshd_User_Key_Limit(), 100);
}

TEST(SshKeys, OnlyAdminUsesTheRootHome) {
    rig::add_user("administrator", 1001, 100, "/share/homes/administrator");
    rig::put_folder("/share/homes/administrator");
    char folder[64];
    EXPECT_EQ(get_user_ssh_dir("admin", folder, sizeof folder), 1);
    EXPECT_STREQ(folder, "/root//.ssh");
    EXPECT_EQ(get_user_ssh_dir("administrator", folder, sizeof folder), 1);
    EXPECT_STREQ(folder, "/share/homes/administrator/.ssh");
    for (const char *bad : {"", ".", "..", "a/b"})
        EXPECT_EQ(get_user_ssh_dir(bad, folder, sizeof folder), 0) << bad;
    EXPECT_EQ(Apply_Sshd_Key_File("../ann"), -ENOENT);
}

TEST(SshKeys, LinksThatTheUserPlantsAreNotFollowed) {
    ann();
    rig::put("/etc/secret", "keep");
    rig::put_link("/share/homes/ann/.ssh", "/etc");
    EXPECT_EQ(Apply_Sshd_Key_File("ann"), -ENOENT);
    EXPECT_EQ(rig::mode_of("/etc") & 0777, 0755);

    rig::erase("/share/homes/ann/.ssh");
    rig::put_link(std::string{ann_keys} + "/authorized_keys", "/etc/secret");
    EXPECT_EQ(Apply_Sshd_Key_File("ann"), 0);
    EXPECT_EQ(rig::content("/etc/secret"), "keep");
    EXPECT_EQ(rig::content(std::string{ann_keys} + "/authorized_keys"), "");

    rig::put_link(std::string{ann_keys} + "/.authorized_keys.conf", "/etc/secret");
    EXPECT_EQ(Add_Sshd_User_Key("ann", "x", new_key("k").first.c_str(), 1), -ENOENT);
    EXPECT_EQ(rig::content("/etc/secret"), "keep");
}

namespace {

/// Lets the library find a plain record file at its `nth` look by name, then puts a link to `target` in
/// its place, as a user who swaps the two all the time would.
void swap_for_link_at(int nth, const std::string &target) {
    static int seen;
    seen = 0;
    rig::on_openat([nth, target](const char *path) -> std::optional<int> {
        if (std::string_view{path} != ".authorized_keys.conf" || ++seen != nth)
            return std::nullopt;
        const std::string records = std::string{ann_keys} + "/.authorized_keys.conf";
        const int plain = open(records.c_str(), O_RDONLY | O_CLOEXEC);
        std::rename(records.c_str(), (records + ".old").c_str());
        EXPECT_EQ(symlink(target.c_str(), records.c_str()), 0);
        return plain;
    });
}

} // namespace

TEST(SshKeys, ALinkSwappedInAfterTheTestIsNotFollowed) {
    ann();
    rig::put("/etc/secret.conf", "[secret]\nkey = password\n");
    ASSERT_EQ(Apply_Sshd_Key_File("ann"), 0);

    swap_for_link_at(1, "/etc/secret.conf");
    SSHD_USER_KEY *keys = nullptr;
    int count = 0;
    List_Sshd_Keys("ann", &keys, &count);
    EXPECT_EQ(count, 0);
    free(keys);

    const std::string records = std::string{ann_keys} + "/.authorized_keys.conf";
    std::rename((records + ".old").c_str(), records.c_str());
    swap_for_link_at(2, "/etc/secret.conf");
    Add_Sshd_User_Key("ann", "x", new_key("k").first.c_str(), 1);
    rig::on_openat({});
    EXPECT_EQ(rig::content("/etc/secret.conf"), "[secret]\nkey = password\n");
}

TEST(SshKeys, NamesItsResults) {
    EXPECT_STREQ(ssh_result_string(-5), "SSH_RESULT_INVALID_PUB_KEY");
    EXPECT_STREQ(ssh_result_string(0), "SSH_RESULT_OK");
    EXPECT_STREQ(ssh_result_string(-9), "");
    EXPECT_STREQ(ssh_result_string(1), "");
    char text[] = "  a b \t\n";
    EXPECT_STREQ(trim_blank(text), "a b");
}

TEST(SshKeys, ARecordIsStoredInOneReplacementAndWhole) {
    ann();
    rig::stop_clock(1700000000);
    const auto [key, fingerprint] = new_key("first");
    const std::string records = std::string{ann_keys} + "/.authorized_keys.conf";
    {
        const rig::Replacements replaced{records};
        ASSERT_EQ(Add_Sshd_User_Key("ann", "laptop", key.c_str(), 0), 0);
        EXPECT_EQ(replaced.count(), 1);
    }
    const std::string record = fmt::format("[{0}]\nid = {0}\nuser = ann\ntitle = laptop\nkey = {1}\n"
                                           "fingerprint = {0}\nenable = 0\ncreate_time = 1700000000\n",
                                           fingerprint, key);
    EXPECT_EQ(rig::content(records), record);

    // A key longer than the record's field would be read back cut short, and so reach sshd broken.
    std::string keygen = rig::shell("command -v ssh-keygen").output;
    keygen.pop_back();
    rig::stand_in(keygen, {.output = "256 MD5:aa:bb:cc ann (RSA)\n"});
    const std::string long_key = "ssh-rsa " + std::string(2100, 'A');
    EXPECT_EQ(Add_Sshd_User_Key("ann", "huge", long_key.c_str(), 1), -1);
    EXPECT_EQ(rig::content(records), record);
    EXPECT_EQ(rig::content(std::string{ann_keys} + "/authorized_keys"), "");
}

TEST(SshKeys, ChangesReachTheRecordThatWasFound) {
    ann();
    const auto [key, fingerprint] = new_key("first");
    ASSERT_EQ(Add_Sshd_User_Key("ann", "laptop", key.c_str(), 0), 0);
    const std::string records = std::string{ann_keys} + "/.authorized_keys.conf";
    EXPECT_EQ(Enable_Sshd_User_Key("ann", (" " + fingerprint).c_str(), 1), 0);
    EXPECT_EQ(Update_Sshd_User_Key_title("ann", ("\t" + fingerprint + " ").c_str(), "work"), 0);

    SSHD_USER_KEY *keys = nullptr;
    int count = 0;
    ASSERT_EQ(List_Sshd_Keys("ann", &keys, &count), 0);
    ASSERT_EQ(count, 1) << rig::content(records);
    EXPECT_EQ(keys[0].enable, 1);
    EXPECT_STREQ(keys[0].title, "work");
    free(keys);
    EXPECT_EQ(rig::content(std::string{ann_keys} + "/authorized_keys"), key + "\n");
}

TEST(SshKeys, TheSameKeyUnderAnotherCommentIsRegisteredAlready) {
    ann();
    const auto [key, fingerprint] = new_key("first");
    ASSERT_EQ(Add_Sshd_User_Key("ann", "laptop", key.c_str(), 0), 0);
    const std::string records = std::string{ann_keys} + "/.authorized_keys.conf";
    const std::string before = rig::content(records);
    const std::string renamed = key.substr(0, key.rfind(' ')) + " renamed";
    EXPECT_EQ(Add_Sshd_User_Key("ann", "desk", renamed.c_str(), 1), -ESRCH);
    EXPECT_EQ(rig::content(records), before);
    EXPECT_EQ(rig::content(std::string{ann_keys} + "/authorized_keys"), "");
}
