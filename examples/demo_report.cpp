// demo_report PROGRAM
//
// Gives the throwaway unit that it runs in the factory settings, runs the program, and shows what it did.

#include "support/command.h"
#include "support/file.h"
#include "support/text.h"
#include "tests/rig/rig.h"

#include <algorithm>
#include <fmt/core.h>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace ostra;

namespace {

using Files = std::map<std::string, std::string>;

constexpr char factory_settings[] = R"([System]
Server Name = Ostra
Model = NAS
Version = 5.1
[System Backup Restore]
Restore Overwrite = 7
[Samba]
Enable = FALSE
[NFS]
Enable = FALSE
[FTP]
Enable = FALSE
[Network]
Interface Number = 2
Interface1 = eth1
[NAT]
Support = TRUE
[eth1]
IP Address = 192.168.1.1
Subnet Mask = 255.255.255.0
)";

/// The source that the unit compiles its zone from.
constexpr char amsterdam_source[] = "Rule\tEU\t1981\tmax\t-\tMar\tlastSun\t 1:00u\t1:00\tS\n"
                                    "Rule\tEU\t1996\tmax\t-\tOct\tlastSun\t 1:00u\t0\t-\n"
                                    "Zone\tEurope/Amsterdam\t1:00\tEU\tCE%sT\n";

void lay_out_factory_unit() {
    rig::put(rig::main_config, factory_settings);
    rig::put("/etc/zoneinfo.src/Europe/Amsterdam", amsterdam_source);
    rig::stand_in("/sbin/pidof", {.status = 1});
    rig::stand_ins({"/etc/init.d/smb.sh", "/etc/init.d/nfs", "/etc/init.d/atalk.sh", "/etc/init.d/login.sh",
                    "/etc/init.d/ftp.sh", "/sbin/hwclock", "/etc/init.d/timechange_notify.sh",
                    "/etc/init.d/twonkymedia.sh", "/usr/bin/crontab"});
    rig::put_folder("/etc/config/ssh");
    rig::put("/etc/config/antivirus.jobs", "");
    // A router: the WAN on eth0 and the LAN on eth1, whose packet filter and route programs only record.
    if (rig::shell(
            "ip link add eth0 type veth peer name eth1 && ip link set eth0 up && ip link set eth1 up && "
            "ip addr add 10.0.0.2/24 dev eth0 && ip addr add 192.168.1.1/24 dev eth1")
            .status != 0)
        fmt::print(stderr, "demo: the router's interfaces could not be made\n");
    // The kernel's view of them, from which the library reads which port is up and its live address.
    rig::use_real_sysfs();
    rig::stand_ins({"/sbin/iptables", "/sbin/route", "/sbin/ifconfig", "/etc/init.d/dhcpd.sh"});
    rig::put("/etc/resolv.conf", "nameserver 192.168.1.1\n");
    // A booted unit with a mail server, whose sendmail only records the mails.
    rig::put("/etc/config/ssmtp/ssmtp.conf", "mailhub=mail.atlas.example\n");
    rig::put("/tmp/.boot_done", "");
    rig::put_folder("/tmp/mails");
    rig::stand_in("/usr/sbin/sendmail", {.script = "cat >/tmp/mails/$(ls /tmp/mails | wc -l)"});
    // The archive cipher of the unit, here a header line naming the key; and its firmware's empty list of
    // migrations, with the configuration folder on the system disk that a restore replaces.
    rig::stand_in("/sbin/PC1",
                  {.script =
                       "case $1 in\n"
                       "e) { echo \"CIPHER $2\"; cat \"$3\"; } >\"$3.c\" && mv \"$3.c\" \"$3\" ;;\n"
                       "d) [ \"$(head -n 1 \"$3\")\" = \"CIPHER $2\" ] && tail -n +2 \"$3\" >\"$4\" ;;\n"
                       "esac"});
    rig::stand_ins({"/sbin/PC2", "/sbin/init_nas_cache"});
    rig::put("/etc/default_config/restore_migrate.conf", "");
    rig::put("/etc/default_config/Ostra.conf", "[System]\nModel = NAS\nVersion = 5.1\n");
    rig::put_folder("/mnt/HDA_ROOT/.config");
    // A data volume for LUN images, and the running iSCSI target's tool, which only records.
    rig::put_folder("/share/Vol1");
    rig::stand_in("/sbin/iscsi_util");
}

void collect_files(const std::string &folder, Files &files) {
    for (const std::string &name : rig::names_in(folder)) {
        const std::string path = fmt::format("{}/{}", folder, name);
        if (is_link(path) || path == "/etc/alternatives")
            continue;
        if (is_folder(path))
            collect_files(path, files);
        else
            files[path] = rig::content(path);
    }
}

Files files_of_unit() {
    Files files;
    collect_files("/etc", files);
    return files;
}

/// The key lines of an ini file, each after its section.
using Settings = std::set<std::pair<std::string, std::string>>;

Settings settings_in(std::string_view text) {
    Settings settings;
    std::string section;
    for (const std::string_view line : split_lines(text)) {
        if (line.starts_with('['))
            section = trim(line);
        else if (contains(line, "="))
            settings.emplace(section, trim(line));
    }
    return settings;
}

/// Prints the settings of each section on as few lines as they fit, its name in front of the first.
void print_by_section(const Settings &settings) {
    constexpr size_t width = 116;
    size_t name_width = 0;
    for (const auto &[section, setting] : settings)
        name_width = std::max(name_width, section.size());
    std::string section, line;
    for (const auto &[name, setting] : settings) {
        const bool same_section = name == section;
        if (same_section && line.size() + 2 + setting.size() <= width) {
            line += "; " + setting;
            continue;
        }
        if (!line.empty())
            fmt::print("{}\n", line);
        line = fmt::format("  {:<{}} {}", same_section ? "" : name, name_width, setting);
        section = name;
    }
    if (!line.empty())
        fmt::print("{}\n", line);
}

bool holds_settings(const std::string &path) {
    return path == rig::main_config || path.ends_with("/smb.conf") ||
           path.starts_with("/etc/config/antivirus.") || path.ends_with("/role_delegation.conf");
}

void show_settings(Files &before, const Files &after) {
    for (const auto &[path, text] : after) {
        if (!holds_settings(path) || before[path] == text)
            continue;
        fmt::print("\nSettings changed in {}\n", path);
        const Settings old = settings_in(before[path]);
        Settings changed;
        for (const auto &setting : settings_in(text))
            if (!old.contains(setting))
                changed.insert(setting);
        print_by_section(changed);
    }
}

void show_crontab(Files &before, const Files &after) {
    constexpr char crontab[] = "/etc/config/crontab";
    const auto found = after.find(crontab);
    if (found == after.end() || before[crontab] == found->second)
        return;
    fmt::print("\nCrontab lines in {}\n", crontab);
    for (const std::string_view line : split_lines(found->second))
        fmt::print("  {}\n", line);
}

void show_generated_files(Files &before, const Files &after) {
    fmt::print("\nFiles generated\n");
    for (const auto &[path, text] : after)
        if (!holds_settings(path) && before[path] != text)
            fmt::print("  {} ({} bytes)\n", path, text.size());
}

void show_file(std::string_view whose, const std::string &path) {
    fmt::print("\n{} {}\n", whose, path);
    // The lines point into the text, which must outlive them.
    const std::string text = rig::content(path);
    for (const std::string_view line : split_lines(text))
        fmt::print("  | {}\n", line);
}

/// The settings of an ini file that a step chose, by section; the rest of the file is defaults and counters.
void show_chosen_settings(std::string_view whose, const std::string &path,
                          const std::set<std::string_view> &keys) {
    fmt::print("\n{} {}, the settings chosen\n", whose, path);
    Settings chosen;
    for (const auto &[section, setting] : settings_in(rig::content(path)))
        if (keys.contains(trim(std::string_view(setting).substr(0, setting.find('=')))))
            chosen.emplace(section, setting);
    print_by_section(chosen);
}

/// Each command once, in the order first run, with how often it ran when that was more than once.
void show_commands() {
    std::vector<std::string> order;
    std::map<std::string, int> runs;
    for (const std::string &command : rig::commands())
        if (runs[command]++ == 0)
            order.push_back(command);
    fmt::print("\nCommands run\n");
    for (const std::string &command : order)
        if (runs[command] > 1)
            fmt::print("  {} ({} times)\n", command, runs[command]);
        else
            fmt::print("  {}\n", command);
}

} // namespace

int main(int count, char **arguments) {
    rig::require_unit();
    if (count != 2)
        return 2;
    lay_out_factory_unit();
    Files before = files_of_unit();

    fmt::print("Setting up a throwaway unit\n");
    std::fflush(stdout);
    const int status = Command{arguments[1]}.keep_output().run().exit_status();

    const Files after = files_of_unit();
    show_settings(before, after);
    show_crontab(before, after);
    show_generated_files(before, after);
    show_file("The name servers in", "/etc/resolv.conf");
    show_file("The DHCP server's", "/etc/dhcpd.conf");
    show_chosen_settings("The rsync jobs'", "/etc/config/rsync_schedule.conf",
                         {"Name", "Remote IP", "Remote Volume", "Remote Path", "Local Volume", "Local Path",
                          "User Name", "EnPassword", "Schedule Type", "Hour", "Minute", "Incremental",
                          "Delete Extra", "RSYNC PORT"});
    show_chosen_settings("The iSCSI store", "/etc/config/iscsi_trgt.conf",
                         {"targetIQN", "targetAlias", "LUNName", "LUNPath", "LUNCapacity", "LUNThinAllocate",
                          "LUNNumber", "initiatorIQN", "initiatorAlias", "bCHAPEnable", "CHAPUserName",
                          "CHAPPasswd_AES", "accessMode"});
    show_commands();
    fmt::print("\nMails handed to sendmail\n");
    for (const std::string &name : rig::names_in("/tmp/mails")) {
        const std::string mail = rig::content("/tmp/mails/" + name);
        for (const std::string_view line : split_lines(mail))
            fmt::print("  | {}\n", line);
    }
    fmt::print("\nEvent-log entries\n");
    for (const std::string &entry : rig::journal())
        if (entry.starts_with("event "))
            fmt::print("  {}\n", entry);
    return status;
}
