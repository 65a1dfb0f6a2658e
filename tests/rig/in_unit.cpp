// in-unit [--disk FOLDER] PROGRAM [ARGUMENT...]
//
// Runs a program in a throwaway unit: namespaces of its own around a root that exists only in memory.
// The machine shows through only as /usr, under an overlay, and as the build folder, read-only; the
// programs unpacked into build/programs lie over its /usr. The program starts in / with a clean environment.
// With --disk, a folder of the machine is shown as rig::disk_folder, writable, for timings on a real disk.

#include "support/command.h"
#include "support/file.h"
#include "support/path.h"
#include "support/text.h"
#include "tests/rig/unit.h"

#include <csignal>
#include <cstring>
#include <fmt/core.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ostra;

namespace {

constexpr int cannot_isolate = 125;
// As a shell gives them.
constexpr int cannot_execute = 126, not_found = 127;
constexpr char unit_path[] = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin";

// The new root is built on this mount point, in the unit's own mount namespace.
const std::string root = "/sys/fs";

constexpr const char *folders[] = {"/dev/shm",    "/etc/config", "/etc/default_config",
                                   "/etc/init.d", "/home",       "/mnt",
                                   "/proc",       "/root",       "/share",
                                   "/sys",        "/usr",        "/var/lib",
                                   "/var/log",    "/var/run",    "/var/zfunc"};
constexpr const char *folders_open_to_all[] = {"/tmp", "/var/lock", "/var/tmp"};
// An ordinary user can write below /usr only in folders that the overlay's upper layer already has.
constexpr const char *writable_in_usr[] = {"bin",        "lib",  "local/bin",     "local/lib",
                                           "local/sbin", "sbin", "share/zoneinfo"};

constexpr std::pair<const char *, const char *> links[] = {{"/bin", "usr/bin"},
                                                           {"/sbin", "usr/sbin"},
                                                           {"/lib", "usr/lib"},
                                                           {"/lib64", "usr/lib64"},
                                                           {"/run", "var/run"},
                                                           {"/dev/fd", "/proc/self/fd"},
                                                           {"/dev/stdin", "fd/0"},
                                                           {"/dev/stdout", "fd/1"},
                                                           {"/dev/stderr", "fd/2"},
                                                           {"/etc/mtab", "/proc/mounts"},
                                                           {"/etc/smb.conf", "config/smb.conf"}};

constexpr std::pair<const char *, const char *> files[] = {
    {"/etc/config/Ostra.conf", ""},
    {"/etc/config/smb.conf", "[global]\n"},
    {"/etc/passwd", "admin:x:0:0:administrator:/root:/bin/sh\nguest:x:65534:65534:guest:/tmp:/bin/sh\n"},
    {"/etc/group", "administrators:x:0:admin\neveryone:x:100:admin\nguest:x:65534:guest\n"},
    {"/etc/hosts", "127.0.0.1\tlocalhost\n"},
    {"/etc/nsswitch.conf", "passwd: files\ngroup: files\nhosts: files\n"},
    {rig::command_log, ""}};

[[noreturn]] void refuse(std::string_view why, int status = cannot_isolate) {
    fmt::print(stderr, "in-unit: {}\n", why);
    _exit(status);
}

void require(bool done, std::string_view step) {
    if (!done)
        refuse(fmt::format("cannot isolate a unit, so nothing is run ({}: {})", step, std::strerror(errno)));
}

// The programs of tools/programs.txt come from their packages, never from the machine.
void require_programs() {
    const auto unpacked = read_file(PROGRAMS_FOLDER "/programs.txt");
    if (unpacked && *unpacked == read_file(PROGRAMS_LIST).value_or(""))
        return;
    refuse(unpacked ? "the programs in " PROGRAMS_FOLDER
                      " are not those of tools/programs.txt, so nothing is "
                      "run: `make programs` unpacks them anew"
                    : "the programs that a unit holds are not unpacked in " PROGRAMS_FOLDER
                      ", so nothing is run: `make programs` unpacks them");
}

void make(const std::string &folder) { require(bool(make_folders(folder)), folder); }

void mount_new(const char *type, const std::string &target, unsigned long flags = 0,
               const std::string &options = "") {
    require(mount(type, target.c_str(), type, flags, options.c_str()) == 0, fmt::format("mounting {}", type));
}

void bind_read_only(const std::string &source, const std::string &target) {
    if (is_folder(source))
        make(target);
    else if (!exists(target))
        // A target that cannot be made fails the binding below, which says so.
        (void)touch(target);
    mount_attr read_only{.attr_set = MOUNT_ATTR_RDONLY};
    require(mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
                mount_setattr(AT_FDCWD, target.c_str(), AT_RECURSIVE, &read_only, sizeof read_only) == 0,
            "binding " + source);
}

void lay_out_root() {
    for (const char *folder : folders)
        make(root + folder);
    for (const char *folder : folders_open_to_all) {
        make(root + folder);
        chmod((root + folder).c_str(), 01777);
    }
    make(root + rig::unit_folder);
    for (const auto &[link, target] : links)
        require(symlink(target, (root + link).c_str()) == 0, link);
    for (const auto &[path, content] : files)
        require(bool(write_file(root + path, content)), path);
    for (const char *shown : {"/dev/null", "/dev/zero", "/dev/full", "/dev/random", "/dev/urandom",
                              "/etc/alternatives", "/etc/ld.so.cache", BUILD_FOLDER})
        if (exists(shown))
            bind_read_only(shown, root + shown);
}

void overlay_usr() {
    const std::string layers = root + rig::unit_folder;
    make(layers + "/work");
    for (const char *folder : writable_in_usr)
        make(layers + "/upper/" + folder);
    const std::string programs = real_path(PROGRAMS_FOLDER).value_or(PROGRAMS_FOLDER);
    bind_read_only(programs + "/etc", root + rig::programs_etc);
    mount_new("overlay", root + "/usr", 0,
              fmt::format("userxattr,lowerdir={}/usr:/usr,upperdir={}/upper,workdir={}/work", programs,
                          layers, layers));
}

// Root in the unit may be root on the machine, to which the kernel's own files would yield.
void mount_kernel_files() {
    constexpr unsigned long plain = MS_NOSUID | MS_NODEV | MS_NOEXEC;
    mount_new("proc", root + "/proc", plain);
    for (const char *part : {"/proc/sys", "/proc/irq", "/proc/bus", "/proc/fs", "/proc/acpi", "/proc/scsi"})
        if (exists(root + part))
            bind_read_only(root + part, root + part);
    if (exists(root + "/proc/sysrq-trigger"))
        bind_read_only("/dev/null", root + "/proc/sysrq-trigger");
    make(root + rig::real_sysfs);
    mount_new("sysfs", root + rig::real_sysfs, plain | MS_RDONLY);
}

void enter_root() {
    require(chdir(root.c_str()) == 0 && syscall(SYS_pivot_root, ".", ".") == 0 &&
                umount2(".", MNT_DETACH) == 0 && chdir("/") == 0,
            "changing the root");
}

void raise_loopback() {
    const Fd control{socket(AF_INET, SOCK_DGRAM, 0)};
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    request.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
    require(ioctl(control.get(), SIOCSIFFLAGS, &request) == 0, "raising the loopback device");
}

void reset_environment() {
    std::vector<std::string> kept{fmt::format("PATH={}", unit_path), "HOME=/root"};
    for (char **variable = environ; *variable; ++variable)
        if (contains(*variable, "SAN_OPTIONS=") || std::string_view{*variable}.starts_with("GTEST_"))
            kept.emplace_back(*variable);
    clearenv();
    for (const std::string &variable : kept)
        putenv(strdup(variable.c_str()));
}

// As the unit's init this reaps the orphans, and its end is the end of everything in the unit.
int run_and_reap(const std::string &program, char **arguments) {
    const pid_t child = fork();
    require(child >= 0, "fork");
    if (child == 0) {
        closefrom(STDERR_FILENO + 1);
        execvp(program.c_str(), arguments);
        if (errno != ENOENT)
            refuse(fmt::format("cannot run {} in the unit: {}", program, std::strerror(errno)),
                   cannot_execute);
        if (!contains(program, "/"))
            refuse(fmt::format("no program {} on the unit's PATH, {}", program, unit_path), not_found);
        if (exists(program))
            refuse(fmt::format("cannot run {}: the interpreter that it names is not in the unit", program),
                   cannot_execute);
        refuse(fmt::format("{} is not in the unit, which shows only the machine's /usr and the build folder "
                           "{}: put it below one of them",
                           program, BUILD_FOLDER),
               not_found);
    }
    int status = 0;
    while (wait(&status) != child) {
    }
    return Outcome::ended(status).exit_status();
}

void bind_writable(const std::string &source, const std::string &target) {
    make(target);
    require(mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0, "binding " + source);
}

[[noreturn]] void become_unit(const std::string &program, char **arguments, const std::string &disk) {
    umask(022);
    require(prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && setsid() >= 0, "starting a session");
    require(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "making the mounts private");
    mount_new("tmpfs", root, 0, "mode=755");
    lay_out_root();
    overlay_usr();
    mount_kernel_files();
    if (!disk.empty())
        bind_writable(disk, root + rig::disk_folder);
    enter_root();
    require(sethostname("unit", 4) == 0, "naming the unit");
    raise_loopback();
    reset_environment();
    _exit(run_and_reap(program, arguments));
}

// Root can give the unit all ids; anybody else only their own, as the unit's root.
void map_ids(pid_t unit) {
    const auto set = [&](const char *file, std::string_view text) {
        return bool(write_file(fmt::format("/proc/{}/{}", unit, file), text));
    };
    if (geteuid() == 0 && set("uid_map", "0 0 65536") && set("gid_map", "0 0 65536"))
        return;
    require(set("setgroups", "deny") && set("uid_map", fmt::format("0 {} 1", geteuid())) &&
                set("gid_map", fmt::format("0 {} 1", getegid())),
            "mapping the ids");
}

} // namespace

int main(int count, char **arguments) {
    std::string disk;
    if (count > 2 && std::string_view{arguments[1]} == "--disk") {
        require(bool(make_folders(arguments[2])), arguments[2]);
        disk = real_path(arguments[2]).value_or(arguments[2]);
        count -= 2;
        arguments += 2;
    }
    if (count < 2) {
        fmt::print(stderr, "usage: in-unit [--disk FOLDER] PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    // A program that only the unpacked programs hold is found in the unit alone.
    const std::string program =
        contains(arguments[1], "/") ? real_path(arguments[1]).value_or(arguments[1]) : arguments[1];
    require_programs();
    auto go_ahead = make_pipe();
    require(go_ahead.has_value(), "pipe");

    constexpr long namespaces =
        CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWPID | CLONE_NEWIPC | CLONE_NEWUTS | CLONE_NEWNET;
    const auto unit = static_cast<pid_t>(syscall(SYS_clone, namespaces | SIGCHLD, 0, 0, 0, 0));
    if (unit < 0)
        refuse(fmt::format(
            "cannot isolate a unit, so nothing is run: the kernel makes no namespaces for it ({}). "
            "A unit needs user namespaces, which no process in a plain chroot can make, nor any on "
            "a machine that turns them off (sysctl user.max_user_namespaces)",
            std::strerror(errno)));
    if (unit == 0) {
        go_ahead->write_end.reset();
        if (read_all(go_ahead->read_end.get()).value_or("").empty())
            _exit(cannot_isolate);
        become_unit(program, arguments + 1, disk);
    }
    map_ids(unit);
    // A child that misses the word reads an empty pipe, and ends as a unit that cannot be isolated.
    (void)write_all(go_ahead->write_end.get(), "go");
    go_ahead->write_end.reset();

    int status = 0;
    waitpid(unit, &status, 0);
    _exit(Outcome::ended(status).exit_status());
}
