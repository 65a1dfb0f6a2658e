/*
 * Asks a remote rsync server for its modules, folders or free space by running the client as a
 * child process, and also switches the local rsync service and starts or stops a disk mirror. The
 * two password queries share one path: the password goes into a private file, the client writes
 * answer and errors to two more files, the error log decides between failure and success, and then
 * the answer is parsed. Folder names go into a STR_LIST, a single malloc block that moves when it
 * grows, so a caller creates it with Str_List_Init first and passes its address. Module names go
 * out as a null-terminated array of separate strings instead.
 */
#include <ostra/backup/rsync_control.h>
#include <ostra/backup/rsync_remote.h>
#include <ostra/platform/external_disks.h>
#include <ostra/system/app_hook.h>

#include "backup/private_file.h"
#include "backup/process_names.h"
#include "backup/rsync_modules.h"
#include "core/keys/main_conf.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/text.h"

#include <bit>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

using namespace ostra;
using namespace ostra::backup;

// The size arithmetic below relies on strings starting exactly where the 32-byte header ends, so a
// changed field must fail the build here.
static_assert(offsetof(STR_LIST, free) == 8 && offsetof(STR_LIST, count) == 16 &&
              offsetof(STR_LIST, top) == 24 && offsetof(STR_LIST, strings) == 32 && sizeof(STR_LIST) == 32);

namespace {

constexpr char client[] = "/usr/bin/rsync";
constexpr char mirror[] = "/sbin/zraid1";
constexpr char mirror_pid_file[] = "/var/run/rsync-zraid1.pid";
constexpr char panel_daemon[] = "gpiod";
constexpr uint64_t smallest_list = 1024;
// At 1 GiB, a power of two, rounding up never passes the limit and an accepted size still fits the
// int that Str_List_Init takes.
constexpr uint64_t largest_list = uint64_t{1} << 30;
constexpr uint64_t header_size = offsetof(STR_LIST, strings);

constexpr Switch rsync_switch = keys::rsync_support.as_switch(Default::off, OnWhen::is_true);

// Folders that the unit keeps for its own services, which a job is not offered.
constexpr std::string_view hidden_modules[] = {"printers", "TMBackup"};
constexpr const char *exclusions[] = {"--exclude=.AppleDB", "--exclude=.AppleDesktop",
                                      "--exclude=.AppleDouble"};

bool is_hidden(std::string_view name, std::span<const std::string_view> hidden) {
    for (const std::string_view one : hidden)
        if (equals_ignoring_case(name, one))
            return true;
    return false;
}

/// The files that one question to the server leaves: its answer and its errors.
struct Exchange {
    PrivateFile answer;
    PrivateFile errors;
    Exchange(const char *answer_name)
        : answer{fmt::format("/tmp/rsync-{}-{}", answer_name, getpid())}, errors{
                                                                              fmt::format("/tmp/rsync-err-{}",
                                                                                          getpid())} {}

    /// Runs the client with its output in the two files; false when it could not be started.
    bool run(const Command &command) const {
        // The files must already exist, as there is no O_CREAT, and O_NOFOLLOW makes the open fail
        // if a symbolic link has taken the name.
        const Fd out{open(answer.path().c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC)};
        const Fd err{open(errors.path().c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC)};
        if (!out || !err)
            return false;
        Command copy = command;
        // True means started, not succeeded: the client's exit status is not looked at here, so
        // callers must read the error log.
        return copy.output_to(out.get()).errors_to(err.get()).run().started();
    }
};

/// The client as the queries run it: its messages in English, which the log classification reads.
Command english_client() {
    Command command{client};
    command.environment("LC_ALL", "en_US.UTF-8");
    return command;
}

/// The name of a folder in a line of the client's long listing: after the time, up to the line's end.
std::optional<std::string_view> folder_in(std::string_view line) {
    if (!line.starts_with('d'))
        return std::nullopt;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const size_t blank = line.find(' ', colon);
    if (blank == std::string_view::npos)
        return std::nullopt;
    const size_t name = line.find_first_not_of(' ', blank);
    if (name == std::string_view::npos)
        return std::nullopt;
    return line.substr(name);
}

} // namespace

namespace ostra::backup {

// Lists the server's modules, then tries each with a dry run and keeps those whose run exits with
// success. Nullopt means that the listing failed or was refused, while an empty vector means that
// no module could be entered.
std::optional<std::vector<std::string>> enterable_modules(const ModuleQuery &query) {
    const std::string port = fmt::format("--port={}", query.port);
    const Outcome listed = Command{query.client, port, query.address}.capture();
    if (!listed.succeeded())
        return std::nullopt;
    std::vector<std::string> modules;
    for (const std::string_view line : split_lines(listed.output)) {
        // The first empty line ends the listing; whatever follows it is not read as module names.
        if (line.empty())
            break;
        if (line.starts_with('*'))
            return std::nullopt;
        const std::string name{trim_right(line, " \t\r\n")};
        if (name.empty())
            continue;
        if (Command{query.client, port, "--dry-run", query.address + name}.run().succeeded())
            modules.push_back(name);
    }
    return modules;
}

void free_modules(char ***modules) {
    if (!*modules)
        return;
    // The walk stops at the null entry, so the array must be null-terminated and each name must
    // come from malloc.
    for (char **name = *modules; *name; ++name)
        std::free(*name);
    std::free(*modules);
    *modules = nullptr;
}

// Returns the number of names, 0 included, or -1 with the caller's pointer left as it was.
int hand_over_modules(const std::optional<std::vector<std::string>> &found, char ***modules) {
    if (!found)
        return -1;
    char **array = allocate<char *>(found->size() + 1);
    if (!array)
        return -1;
    for (size_t i = 0; i < found->size(); ++i)
        array[i] = malloc_copy((*found)[i]);
    *modules = array;
    return static_cast<int>(found->size());
}

} // namespace ostra::backup

extern "C" {

// Sizes up to 1024, negative ones included, give 1024 bytes; larger ones go up to the next power
// of two, so 1500 gives 2048. The size counts the whole block, header included.
STR_LIST *Str_List_Init(int size) {
    if (static_cast<uint64_t>(std::max(size, 0)) > largest_list)
        return nullptr;
    const uint64_t wanted = static_cast<uint64_t>(std::max(size, 0));
    const uint64_t bytes =
        wanted <= smallest_list ? smallest_list : std::max<uint64_t>(2048, std::bit_ceil(wanted));
    auto *list = static_cast<STR_LIST *>(std::malloc(bytes));
    if (!list)
        return nullptr;
    list->size = bytes;
    // One pointer is held back for the closing null, so a 1024-byte block starts with 1024 - 32 -
    // 8 = 984 bytes free.
    list->free = bytes - header_size - sizeof(char *);
    list->count = 0;
    list->top = reinterpret_cast<char *>(list) + bytes;
    list->strings[0] = nullptr;
    return list;
}

void Str_List_Free(STR_LIST *list) { std::free(list); }

// Pointers grow up from the header while the texts grow down from the block's end. "abc" costs 4
// bytes of text and 8 of pointer, taking free from 984 to 972. Returns the new count, or -ECHILD
// with the list unchanged.
int Str_List_Append_String(STR_LIST **list, const char *text) {
    if (!list || !*list || !text)
        return -ECHILD;
    const uint64_t length = strlen(text);
    const uint64_t cost = length + 1 + sizeof(char *);
    STR_LIST *current = *list;
    if (cost > current->free) {
        // The new block is at least the old size plus this cost, so the copies below and the new
        // text fit without growing again.
        const uint64_t wanted = current->size + cost;
        if (wanted > largest_list)
            return -ECHILD;
        STR_LIST *larger = Str_List_Init(static_cast<int>(wanted));
        if (!larger)
            return -ECHILD;
        // The stored pointers lead into the old block, so the strings are appended afresh rather
        // than copied as bytes, and the old block is freed only afterwards. Pointers a caller kept
        // into the old list are then dead.
        for (uint64_t i = 0; i < current->count; ++i)
            (void)Str_List_Append_String(&larger, current->strings[i]);
        Str_List_Free(current);
        *list = current = larger;
    }
    current->top -= length + 1;
    std::memcpy(current->top, text, length + 1);
    current->strings[current->count] = current->top;
    current->strings[++current->count] = nullptr;
    current->free -= cost;
    return static_cast<int>(current->count);
}

int rsync_get_remote_server_share_list(const char *server, int port, char ***modules) {
    if (!modules)
        return -1;
    // The caller's pointer must be null or an earlier result, since it is freed here; after a
    // failure it is null.
    free_modules(modules);
    // A "]" would close the brackets early and a "/" end the server's name, so that the client would log in
    // by remote shell or read a local folder instead of asking the server.
    if (!server || std::string_view{server}.find_first_of("]/") != std::string_view::npos)
        return -1;
    return hand_over_modules(enterable_modules({client, fmt::format("[{}]::", server), port}), modules);
}

// Appends to the caller's list without clearing it, so names added before a failure remain, and
// *list may point to a new block afterwards.
int RSync_Get_Remote_SubDir(const char *path, const char *user, const char *password, const char *server,
                            int port, int server_mode, STR_LIST **list) {
    if (!path || !user || !password || !server || server_mode > 1 || !list || !*list)
        return -ENOENT;
    std::string folder{path};
    if (folder.starts_with('/'))
        folder.erase(0, 1);
    // "/Public/a" becomes "Public/a/", where the closing slash asks for the folder's contents; "/"
    // becomes empty, which asks for the modules.
    if (!folder.empty() && !folder.ends_with('/'))
        folder += '/';
    const PrivateFile secret = PrivateFile::fresh(password);
    const Exchange exchange{"ls"};
    if (!secret || !exchange.answer || !exchange.errors)
        return -ESRCH;
    Command command = english_client();
    command.add(fmt::format("--sever-mode={}", server_mode));
    for (const char *exclusion : exclusions)
        command.add(exclusion);
    command.add({"--password-file=" + secret.path(),
                 fmt::format("rsync://{}@[{}]:{}/{}", user, server, port, folder)});
    if (!exchange.run(command))
        return -ESRCH;
    // -ENOENT is kept for bad arguments, so the same code from the log is turned into -ESRCH.
    if (const int error = RSync_Check_Error_From_Log(exchange.errors.path().c_str()))
        return error == -ENOENT ? -ESRCH : error;
    const auto answer = read_file(exchange.answer.path());
    if (!answer)
        return -ESRCH;
    // In these two cases a line is itself the name; otherwise it is a long listing that folder_in
    // has to take apart.
    const bool modules = folder.empty() || folder.starts_with('#');
    for (const std::string_view line : split_lines(*answer)) {
        std::string name;
        if (modules) {
            name = trim_right(line, " \t");
            if (is_hidden(name, hidden_modules))
                continue;
        } else {
            const auto found = folder_in(line);
            if (!found || *found == "." || *found == ".." || equals_ignoring_case(*found, "printers"))
                continue;
            name = *found;
        }
        if (name.empty())
            continue;
        if (Str_List_Append_String(list, name.c_str()) < 0)
            return -ECHILD;
    }
    return 0;
}

// Returns the number the server answers, or 0 when the answer has no first line or doesn't start
// with a number. Negative results are errors: -2 for a missing argument, -3 for a local failure.
int64_t RSync_Get_Free_Space(const char *share_path, const char *user, const char *password,
                             const char *server, int port) {
    if (!share_path || !user || !password || !server)
        return -2;
    const std::string_view share = share_path[0] == '/' ? share_path + 1 : share_path;
    const PrivateFile secret = PrivateFile::fresh(password);
    const Exchange exchange{"out"};
    if (!secret || !exchange.answer || !exchange.errors)
        return -3;
    Command command = english_client();
    command.add({"--password-file=" + secret.path(),
                 fmt::format("rsync://{}@[{}]:{}/#..ZAVO.Query.Free.Space:{}", user, server, port, share)});
    if (!exchange.run(command))
        return -3;
    if (const int error = RSync_Check_Error_From_Log(exchange.errors.path().c_str()))
        return error == -ENOENT ? -3 : error;
    const auto first = read_first_line(exchange.answer.path());
    if (!first)
        return 0;
    const int64_t space = std::strtoll(first->c_str(), nullptr, 10);
    // A server's -2 would look like the missing-argument code, so it becomes -44; other negative
    // answers become -1.
    return space == -2 ? -44 : space < 0 ? -1 : space;
}

// Puts a backslash before the characters that stay special inside a shell's double quotes. Text
// that doesn't fit is cut and the result is still 0; a null text gives an empty string.
int RSync_Passwd_Transfer(const char *text, char *buffer, int size) {
    if (!buffer || size < 1)
        return 0;
    int used = 0;
    for (const char *c = or_empty(text).data(); text && *c; ++c) {
        const bool escaped = *c == '\\' || *c == '`' || *c == '"' || *c == '$';
        const int needed = escaped ? 2 : 1;
        // The extra 1 keeps room for the terminator, and an escaped pair is never split: with size
        // 4, a$b gives a\$ and stops before b.
        if (used + needed + 1 > size)
            break;
        if (escaped)
            buffer[used++] = '\\';
        buffer[used++] = *c;
    }
    buffer[used] = '\0';
    return 0;
}

int Set_Rsync_Enable(int on) {
    (void)App_Post_Process("rsync", on ? "start" : "stop");
    // The result tells only whether the setting was stored; the hook's outcome is ignored.
    return rsync_switch.set(on != 0) ? 0 : -1;
}

int Start_ZRAID1(const char *device, int flag) {
    signal_named(panel_daemon, SIGUSR1);
    // A leading "-" would reach the mirror program as an option instead of a device. The panel
    // daemon has been signalled by then, and the result is 0 either way.
    if (!device || std::string_view{device}.starts_with('-'))
        return 0;
    Command start{mirror};
    if (flag)
        start.add("-p");
    // The copy goes on long after the call; Stop_ZRAID1 ends it.
    (void)start.add(device).detach();
    return 0;
}

int Stop_ZRAID1() {
    // The polite SIGTERM goes out by name first, then SIGKILL to the process in the pid file. The
    // device name is cleared before the panel daemon is signalled.
    signal_named("zraid1", SIGTERM);
    signal_from_pid_file(mirror_pid_file, SIGKILL);
    (void)Set_ZRAID1_Device_Name("");
    signal_named(panel_daemon, SIGUSR1);
    return 0;
}

} // extern "C"
