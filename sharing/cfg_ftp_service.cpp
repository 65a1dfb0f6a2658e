#include <ostra/sharing/ftp_service.h>

#include "core/service.h"
#include "sharing/ftp_keys.h"
#include "sharing/ftp_root.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/path.h"
#include "support/text.h"

#include <csignal>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fmt/core.h>

using namespace ostra;

static_assert(sizeof(ZUFTP_PREVIEW) == 516 && offsetof(ZUFTP_PREVIEW, detail) == 260);

const char ftp_conf_lock[] = "/var/lock/proftpd.lock";

namespace {

constexpr Service ftp_service{"ftp.sh", HA_SERVICE_FTP};
constexpr Daemon proftpd{"proftpd"};
/// The service has the record's Enable on unless it is "FALSE", and writes it in capitals.
constexpr Switch ftp_enabled = ftp::enable.as_switch(Default::on, OnWhen::not_false);
constexpr char permission_tool[] = "/usr/local/sbin/zuftp_util";
constexpr char remote_connections[] = "/etc/config/ftp_remote_conn.json";
/// The tool prints this when the server need not reread its settings.
constexpr int nothing_changed = 1;

/// The rights list of local or domain users or groups.
const char *rights_list(int is_group, int is_domain) {
    if (is_group)
        return is_domain ? "/etc/config/ftp_domain_group_list.json" : "/etc/config/ftp_local_group_list.json";
    return is_domain ? "/etc/config/ftp_domain_user_list.json" : "/etc/config/ftp_local_user_list.json";
}

/// The tool takes a backslash to escape the next character of an account name.
std::string tool_name(std::string_view name) { return replace_all(name, "\\", "\\\\"); }

/// Stores the number on the first line that the tool printed: 0, or -1 when it failed or printed nothing, and
/// then `number` is left alone.
int read_number(const Command &command, int *number) {
    const Outcome outcome = command.capture();
    if (!outcome.succeeded() || outcome.output.empty())
        return -1;
    *number = leading_int(outcome.first_line());
    return 0;
}

/// A field ends at a comma or an apostrophe, and must not be empty.
std::optional<std::string_view> preview_field(std::string_view &line) {
    const size_t end = line.find_first_of(",'");
    if (end == 0 || end == line.npos || line[end] != ',')
        return std::nullopt;
    const std::string_view field = line.substr(0, end);
    line.remove_prefix(end + 1);
    return field;
}

int read_preview(const Command &command, char *out) {
    const Outcome outcome = command.capture();
    if (!outcome.succeeded())
        return -1;
    std::string_view line = first_line(outcome.output);
    const auto account = preview_field(line);
    const auto detail = account ? preview_field(line) : std::nullopt;
    const auto words = split_words(line);
    if (!detail || words.empty())
        return -1;
    auto &preview = *reinterpret_cast<ZUFTP_PREVIEW *>(out);
    copy_text(preview.account, *account);
    copy_text(preview.right, words.front());
    copy_text(preview.detail, *detail);
    return 0;
}

void relink_shares() {
    FTP_TAG tag{};
    Ftp_Read_Tag(&tag);
    ftp::relink_root(field_text(tag.DefaultRoot), list_shares(), ftp::Relink::repair);
}

} // namespace

int Start_Ftp() { return ftp_service.start(); }
int Stop_Ftp() { return ftp_service.stop(); }
int Restart_Ftp() { return ftp_service.restart(); }
int Reconfig_Ftp() { return init_script(ftp_service.script, "reconfig").wait_status(); }

int Is_Ftp_Enabled() { return ftp_enabled.get(); }
int Is_Ftp_Started() { return proftpd.is_running(); }

int Enable_Ftp(int enable, int ssl_mode) {
    if (!ftp_enabled.set(enable))
        return -EIO;
    if (!enable)
        return Stop_Ftp();
    if (!ftp::ssl_mode.set(ssl_mode))
        return -EIO;
    return Is_Ftp_Started() ? 0 : Start_Ftp();
}

int FTP_Reset() {
    FTP_TAG tag = ftp::factory_tag();
    Ftp_Write_Tag(&tag);
    FTP_Create_Conf();
    Restart_Ftp();
    return 1;
}

int FTP_Create_Conf() {
    if (!exists(permission_tool)) {
        relink_shares();
        return 0;
    }
    if (Lock_FTP_Conf() != 0)
        return 0;
    const Outcome outcome = Command{permission_tool, "-C"}.capture();
    // A tool that could not be started for want of a process or a pipe has changed nothing.
    const bool collected = outcome.exit_status() != -1;
    const int result = outcome.exit_status() == 0 ? leading_int(outcome.first_line()) : outcome.exit_status();
    if (collected && result != nothing_changed && Is_Ftp_Enabled())
        proftpd.signal("-HUP");
    Unlock_FTP_Conf();
    return collected ? 0 : -1;
}

int Lock_FTP_Conf() {
    return open_fd(ftp_conf_lock, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644) ? 0 : -1;
}

int Unlock_FTP_Conf() {
    // Unlocking has always succeeded: a lock file that is already gone is unlocked.
    (void)remove_file(ftp_conf_lock);
    return 0;
}

int ftp_send_signal() {
    DIR *processes = opendir("/proc");
    if (!processes)
        return -1;
    while (const dirent *entry = readdir(processes)) {
        if (!is_digit(entry->d_name[0]))
            continue;
        const auto program = read_link(fmt::format("/proc/{}/exe", entry->d_name));
        if (program && contains(*program, "proftpd"))
            kill(leading_int(entry->d_name), SIGHUP);
    }
    return closedir(processes);
}

int zuftp_get_share_permission(int is_group, int is_domain, int index, const char *share, int *permission) {
    if (!share || !permission)
        return -1;
    return read_number(Command{permission_tool, "-G", rights_list(is_group, is_domain), "-i", index, "-f",
                               "WO", "-c", std::string_view{share}.substr(0, 255)},
                       permission);
}

int zuftp_set_share_permission(int is_group, int is_domain, int index, const char *name, const char *share,
                               int value) {
    if (!share || !name)
        return -1;
    const Command command{permission_tool,
                          "-S",
                          rights_list(is_group, is_domain),
                          "-i",
                          index,
                          "-n",
                          tool_name(name),
                          "-c",
                          share,
                          "-f",
                          "WO",
                          "-v",
                          value};
    return command.run().succeeded() ? 0 : -1;
}

int zuftp_get_remote_ftp_group_preview(int b, int is_domain, const char *name, int index, char *out) {
    if (!name || !out)
        return -1;
    return read_preview(Command{permission_tool, "-G", remote_connections, "-b", b, "-y", is_domain ? 3 : 2,
                                "-n", tool_name(name), "-i", index, "-p"},
                        out);
}

int zuftp_get_remote_ftp_user_preview(int b, int group_count, const char *groups, int y, const char *name,
                                      int index, char *out) {
    constexpr size_t group_size = 257;
    if (!name || !out || (group_count > 0 && !groups))
        return -1;
    std::vector<std::string> names;
    for (int group = 0; group < group_count; ++group) {
        const char *entry = groups + group * group_size;
        names.push_back(tool_name({entry, strnlen(entry, group_size)}));
    }
    return read_preview(Command{permission_tool, "-G", remote_connections, "-b", b, "-g", group_count, "-l",
                                join(names, ","), "-y", y, "-n", tool_name(name), "-i", index, "-p"},
                        out);
}

int zuftp_get_remote_ftp_total(int *count) {
    if (!count)
        return -1;
    return read_number(Command{permission_tool, "-G", remote_connections, "-t"}, count);
}

int zuftp_check_ftp_remote_name(const char *name) {
    if (!name)
        return -1;
    Command{permission_tool, "-k", name}.run();
    return 0;
}
