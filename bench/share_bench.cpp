#include "bench/comparison.h"
#include "tests/rig/rig.h"

#include <fcntl.h>
#include <filesystem>
#include <fmt/core.h>
#include <fstream>
#include <ostra/sharing.h>
#include <sys/wait.h>
#include <unistd.h>

using bench::require;
using benchmark::State;

namespace {

constexpr int accounts = 50, hosts = 8;
constexpr char nfs_settings[] = "/etc/config/nfssetting";
constexpr char folder[] = "/share/Names";

/// The system's accounts, and shares that each name every account and export to some hosts.
void put_shares(int count) {
    std::string passwd = "admin:x:0:0::/root:/bin/sh\nguest:x:65534:65534::/tmp:/bin/false\n", list;
    for (int user = 0; user < accounts; ++user) {
        passwd += fmt::format("user{0}:x:{1}:100::/share/homes/user{0}:/bin/sh\n", user, 1000 + user);
        list += fmt::format("{}user{}", user ? "," : "", user);
    }
    rig::put("/etc/passwd", passwd);
    std::string smb = "[global]\nworkgroup = WORKGROUP\n", nfs = "[Global]\nVersion = 5.1.0\n[Access]\n",
                allowed = "[AllowIP]\n", host_list;
    for (int host = 0; host < hosts; ++host)
        host_list += fmt::format("{}10.0.{}.{}", host ? "," : "", host, host + 1);
    // The folders of a larger run would be in the way of a smaller one.
    for (int share = count; rig::present(fmt::format("/share/Share{}", share)); ++share)
        rig::erase(fmt::format("/share/Share{}", share));
    for (int share = 0; share < count; ++share) {
        const std::string path = fmt::format("/share/Share{}", share);
        rig::put_folder(path);
        smb += fmt::format("[Share{}]\npath = {}\ninvalid users = \nread list = {}\nwrite list = {}\n"
                           "valid users = {}\n",
                           share, path, list, list, list);
        nfs += path + " = TRUE\n";
        allowed += fmt::format("{} = {}\n", path, host_list);
    }
    rig::put(rig::smb_config, smb);
    rig::put(nfs_settings, nfs + allowed);
    bench::let_files_settle();
}

/// Runs the work with the standard output thrown away, as the exports go there.
template <typename Work>
void quietly(Work work) {
    const int kept = dup(STDOUT_FILENO), null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    work();
    fflush(stdout);
    dup2(kept, STDOUT_FILENO);
    close(null);
    close(kept);
}

bool exports() { return Generate_Exports() > 0; }
bool afp_conf() { return Create_AFP_Conf("/etc/afp.conf") == 0; }
bool ftp_conf() { return FTP_First_Create_Conf() >= 0; }

struct Generator {
    std::string name;
    bool (*run)();
};

const Generator generators[] = {
    {"`Generate_Exports`", exports}, {"`Create_AFP_Conf`", afp_conf}, {"`FTP_First_Create_Conf`", ftp_conf}};

/// Times a generator over settings that it has seen before.
bench::Work generating(const Generator &generator, int shares) {
    return [&generator, shares](State &state) {
        put_shares(shares);
        quietly([&] {
            require(generator.run(), generator.name.c_str());
            for (auto _ : state)
                require(generator.run(), generator.name.c_str());
        });
    };
}

long kibibytes_of(const char *field) {
    std::ifstream status{"/proc/self/status"};
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field))
            return std::stol(line.substr(std::string_view{field}.size()));
    return -1;
}

/// The most memory that one run over 512 shares adds to a small process, in MiB.
double peak_memory(const Generator &generator) {
    const pid_t child = fork();
    if (child == 0) {
        put_shares(512);
        const long before = kibibytes_of("VmRSS:");
        std::ofstream{"/proc/self/clear_refs"} << "5";
        bool done = false;
        quietly([&] { done = generator.run(); });
        const long growth = kibibytes_of("VmHWM:") - before;
        _exit(done ? static_cast<int>(std::min(growth / 1024 + 1, 255L)) : 255);
    }
    int status = 0;
    require(waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) < 255,
            generator.name.c_str());
    return WEXITSTATUS(status);
}

// A folder of names that all give one stem; the last one has to pass every earlier number.
void put_names(const char *where, int count) {
    rig::put_folder(where);
    for (int i = 0; i < count; ++i)
        rig::put(fmt::format("{}/LongFileName{:04}.txt", where, i), "");
}

/// The name that the folder lists last, which is numbered after every other.
std::string listed_last(const std::string &where) {
    std::string last;
    for (const auto &entry : std::filesystem::directory_iterator{where})
        last = entry.path().filename();
    return last;
}

bench::Work converting(int count) {
    return [count](State &state) {
        const std::string where = fmt::format("{}{}", folder, count);
        const std::string last = listed_last(where);
        char path[256], name[16];
        for (auto _ : state)
            require(Unix_2_Dosname((where + "/").c_str(), last.c_str(), path, sizeof path, name, sizeof name,
                                   11, 3, DOSNAME_NAME) == 0,
                    "Unix_2_Dosname");
    };
}

} // namespace

void bench::add_share_comparisons() {
    for (const Generator &generator : generators) {
        const std::string many = generator.name + ", 512 shares", few = generator.name + ", 64 shares";
        measure(many, generating(generator, 512));
        measure(few, generating(generator, 64));
        compare(many, few, 10);
        report(many, "MiB of memory", peak_memory(generator), 32);
    }
    put_names(fmt::format("{}5000", folder).c_str(), 5000);
    put_names(fmt::format("{}625", folder).c_str(), 625);
    const std::string many = "`Unix_2_Dosname`, last of 5,000 names", few = "`Unix_2_Dosname`, last of 625";
    measure(many, converting(5000));
    measure(few, converting(625));
    compare(many, few, 10);
}
