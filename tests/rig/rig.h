#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// Lays out a throwaway unit and looks at what became of it. Whatever cannot be laid out ends the program.
// A unit starts with an empty main configuration, an SMB configuration of just "[global]", the users admin
// and guest, a loopback device, and the machine's programs together with those of tools/programs.txt.

namespace rig {

using Lines = std::vector<std::string>;

inline constexpr char main_config[] = "/etc/config/Ostra.conf";
inline constexpr char smb_config[] = "/etc/smb.conf";
/// What `content` and `setting` give for a file or key that is not there.
inline constexpr char missing[] = "<missing>";

/// Ends the program unless it runs under in-unit.
void require_unit();

// Files. Missing folders are made on the way.

/// Writes a file in place, as a device would be written, and gives it `mode`.
void put(const std::string &path, const std::string &text, mode_t mode = 0644);
void put_folder(const std::string &path);
/// Replaces whatever is at `path` by a link.
void put_link(const std::string &path, const std::string &target);
/// Removes a file, a folder or a program; a missing one is no fault.
void erase(const std::string &path);
/// The content of a file, or `missing`.
std::string content(const std::string &path);
/// True when anything is at `path`, a dangling link too.
bool present(const std::string &path);
/// The permission bits and the inode of what `path` leads to; 0 when it is missing.
mode_t mode_of(const std::string &path);
ino_t inode_of(const std::string &path);
/// The sorted names in a folder, without the build folder that the unit shows below its own path.
Lines names_in(const std::string &folder);

/// Makes every write below a folder fail, even root's, for as long as it lives.
class ReadOnly {
public:
    explicit ReadOnly(std::string folder = "/etc/config");
    ~ReadOnly();

private:
    std::string folder_;
};

// Settings, shares, accounts and the platform.

/// Writes a key with the platform's field call, which matches the section exactly.
void set(const std::string &section, const std::string &key, const std::string &value,
         const std::string &file = main_config);
/// A key's value as the profile accessors read it, or `missing`.
std::string setting(const std::string &section, const std::string &key,
                    const std::string &file = main_config);

/// The lists are given as they are stored, such as R"("ann",@"staff")".
struct Share {
    std::string path; ///< /share/<name> when empty
    std::string read_list, write_list, invalid_users, valid_users;
};
/// Adds a section to the SMB configuration and makes the folder.
void add_share(const std::string &name, const Share &share = {});
/// Adds a line to /etc/passwd or /etc/group; `members` is their comma-separated list.
void add_user(const std::string &name, uid_t id, gid_t group = 100, const std::string &home = "/tmp");
void add_group(const std::string &name, gid_t id, const std::string &members = "");
/// False when the tests were started by an ordinary user, who can be given only one id.
bool has_many_ids();

/// Sets a fact of the platform layer; see docs/platform.md.
void fact(const std::string &section, const std::string &key, const std::string &value);
/// The platform's journal since the last call.
Lines journal();

// Programs.

struct Behaviour {
    int status = 0;
    std::string output;
    std::string script; ///< shell commands that run before the output is printed; they see the arguments
};
/// Puts a program at `path` that records how it was called, in place of whatever was there.
void stand_in(const std::string &path, const Behaviour &behaviour = {});
/// Stand-ins that succeed and print nothing.
void stand_ins(const Lines &paths);
/// The stand-ins that ran since the last call, in order, each as its path and arguments.
/// An argument that is empty or holds a blank is shown in single quotes.
Lines commands();
/// The same, once at least `count` have run or some seconds have passed: for detached programs.
Lines await_commands(size_t count);
/// Waits some seconds for a condition.
bool eventually(const std::function<bool()> &condition);

struct Ran {
    int status;
    std::string output; ///< with the errors
};
/// Runs a shell line of the test's own.
Ran shell(const std::string &line);
/// What `action` prints on standard output.
std::string printed_by(const std::function<void()> &action);
/// Starts `action` in a child process, whose exit status is its result.
pid_t in_child(const std::function<int()> &action);
/// Waits for a child and returns its exit status, or 128 plus the number of the signal that killed it.
int exit_status_of(pid_t child);
/// The sanitizers' allocators can be left locked by a fork while other threads run.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool forks_beside_threads = false;
#else
inline constexpr bool forks_beside_threads = true;
#endif

/// Shows the kernel's /sys, read-only, in place of the plain folder.
void use_real_sysfs();

} // namespace rig
