#include "tests/rig/rig.h"

#include "support/command.h"
#include "support/file.h"
#include "support/path.h"
#include "support/text.h"
#include "tests/rig/unit.h"

#include <cstring>
#include <fmt/core.h>
#include <ostra/platform/ini.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ostra;

namespace rig {
namespace {

// A stand-in writes one record with one write: its words, each ended by word_end, and record_end.
constexpr char word_end = '\037';
constexpr char record_end = '\036';

template <typename Done>
void require(const Done &done, std::string_view what) {
    if (done)
        return;
    fmt::print(stderr, "rig: {}: {}\n", what, std::strerror(errno));
    std::abort();
}

std::string shell_quoted(std::string_view text) {
    return fmt::format("'{}'", replace_all(text, "'", R"('\'')"));
}

/// What was added to a file since `seen` was last moved on, up to the last `terminator`.
std::string news_of(const char *path, size_t &seen, char terminator) {
    const std::string text = read_file(path).value_or("");
    const size_t end = text.rfind(terminator) + 1;
    const size_t start = std::min(std::exchange(seen, end), end);
    return text.substr(start, end - start);
}

std::string shown(std::string_view record) {
    Lines words;
    for (const std::string_view word : split(record.substr(0, record.size() - 1), word_end))
        words.push_back(word.empty() || contains(word, " ") ? fmt::format("'{}'", word) : std::string{word});
    return join(words, " ");
}

} // namespace

void require_unit() {
    if (exists(command_log))
        return;
    fmt::print(stderr,
               "This program changes the system that it runs on. Run it through in-unit, or use make.\n");
    _exit(2);
}

void put(const std::string &path, const std::string &text, mode_t mode) {
    put_folder(parent_folder(path));
    require(write_file(path, text) && chmod(path.c_str(), mode) == 0, path);
}

void put_folder(const std::string &path) { require(make_folders(path), path); }

void put_link(const std::string &path, const std::string &target) {
    put_folder(parent_folder(path));
    erase(path);
    require(symlink(target.c_str(), path.c_str()) == 0, path);
}

void erase(const std::string &path) { require(remove_tree(path), path); }
std::string content(const std::string &path) { return read_file(path).value_or(missing); }
bool present(const std::string &path) { return link_info(path).has_value(); }
// The unit shows the build folder at its own path, which may lie below a folder that a test looks into.
Lines names_in(const std::string &folder) {
    Lines names = list_folder(folder).value_or(Lines{});
    std::erase_if(names, [&](const std::string &name) {
        const std::string path = folder + "/" + name + "/";
        return std::string_view{BUILD_FOLDER "/"}.starts_with(path);
    });
    return names;
}

mode_t mode_of(const std::string &path) {
    const auto info = file_info(path);
    return info ? info->st_mode & 07777 : 0;
}

ino_t inode_of(const std::string &path) {
    const auto info = file_info(path);
    return info ? info->st_ino : 0;
}

ReadOnly::ReadOnly(std::string folder) : folder_{std::move(folder)} {
    mount_attr read_only{.attr_set = MOUNT_ATTR_RDONLY};
    require(mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
                mount_setattr(AT_FDCWD, folder_.c_str(), 0, &read_only, sizeof read_only) == 0,
            folder_);
}

ReadOnly::~ReadOnly() { umount2(folder_.c_str(), MNT_DETACH); }

void set(const std::string &section, const std::string &key, const std::string &value,
         const std::string &file) {
    put_folder(parent_folder(file));
    require(Conf_Set_Field(file.c_str(), section.c_str(), key.c_str(), value.c_str()) == 0, key);
}

std::string setting(const std::string &section, const std::string &key, const std::string &file) {
    std::string value(1 << 16, '\0');
    value.resize(GetPrivateProfileString(section.c_str(), key.c_str(), missing, value.data(), value.size(),
                                         file.c_str()));
    return value;
}

void add_share(const std::string &name, const Share &share) {
    const std::string path = share.path.empty() ? "/share/" + name : share.path;
    if (path.starts_with('/'))
        put_folder(path);
    require(
        append_file(
            smb_config,
            fmt::format(
                "[{}]\npath = {}\ninvalid users = {}\nread list = {}\nwrite list = {}\nvalid users = {}\n",
                name, path, share.invalid_users, share.read_list, share.write_list, share.valid_users)),
        name);
}

void add_user(const std::string &name, uid_t id, gid_t group, const std::string &home) {
    require(append_file("/etc/passwd", fmt::format("{}:x:{}:{}::{}:/bin/sh\n", name, id, group, home)), name);
}

void add_group(const std::string &name, gid_t id, const std::string &members) {
    require(append_file("/etc/group", fmt::format("{}:x:{}:{}\n", name, id, members)), name);
}

bool has_many_ids() { return split_words(content("/proc/self/uid_map")).at(2) != "1"; }

void fact(const std::string &section, const std::string &key, const std::string &value) {
    set(section, key, value, "/etc/platform.conf");
}

Lines journal() {
    static size_t seen = 0;
    const std::string news = news_of("/var/log/platform.journal", seen, '\n');
    const auto lines = split_lines(news);
    return {lines.begin(), lines.end()};
}

void stand_in(const std::string &path, const Behaviour &behaviour) {
    erase(path);
    put(path,
        fmt::format(
            "#!/bin/sh\nprintf '%s{}' \"$(printf '%s{}' {} \"$@\")\" >>{}\n{}\nprintf %s {}\nexit {}\n",
            record_end, word_end, shell_quoted(path), command_log, behaviour.script,
            shell_quoted(behaviour.output), behaviour.status),
        0755);
}

void stand_ins(const Lines &paths) {
    for (const std::string &path : paths)
        stand_in(path);
}

Lines commands() {
    static size_t seen = 0;
    const std::string news = news_of(command_log, seen, record_end);
    Lines ran;
    for (const std::string_view record : split_words(news, {&record_end, 1}))
        ran.push_back(shown(record));
    return ran;
}

Lines await_commands(size_t count) {
    Lines ran;
    eventually([&] {
        for (std::string &command : commands())
            ran.push_back(std::move(command));
        return ran.size() >= count;
    });
    return ran;
}

bool eventually(const std::function<bool()> &condition) {
    for (int attempts = 0; attempts < 2000; ++attempts) {
        if (condition())
            return true;
        poll(nullptr, 0, 5);
    }
    return false;
}

Ran shell(const std::string &line) {
    const Outcome outcome = Command{"/bin/sh", "-c", line}.capture_with_errors();
    return {outcome.exit_status(), outcome.output};
}

std::string printed_by(const std::function<void()> &action) {
    const TemporaryFile capture{std::string{unit_folder} + "/outputXXXXXX"};
    std::fflush(stdout);
    const Fd saved{fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)};
    require(capture && saved && dup2(capture.fd(), STDOUT_FILENO) >= 0, "capturing the output");
    action();
    std::fflush(stdout);
    dup2(saved.get(), STDOUT_FILENO);
    return content(capture.path());
}

pid_t in_child(const std::function<int()> &action) {
    const pid_t child = fork();
    require(child >= 0, "fork");
    if (child == 0)
        _exit(action());
    return child;
}

int exit_status_of(pid_t child) {
    int status = 0;
    require(waitpid(child, &status, 0) == child, "waitpid");
    return Outcome::ended(status).exit_status();
}

void use_real_sysfs() { require(mount(real_sysfs, "/sys", nullptr, MS_BIND, nullptr) == 0, "/sys"); }

} // namespace rig
