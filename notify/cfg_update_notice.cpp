#include <ostra/notify/update_notice.h>

#include "core/crontab.h"
#include "core/file_edit.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"

#include <ctime>
#include <fmt/format.h>
#include <ostra/notify/alert_mail.h>
#include <ostra/notify/push.h>
#include <ostra/notify/sms.h>
#include <sys/wait.h>

using namespace ostra;

namespace {

constexpr char marker[] = "notify_update";
constexpr char older_schedule[] = "0 9,21";
/// The status that a shell gives a line whose ">>" cannot open its file.
constexpr int redirection_failed = W_EXITCODE(1, 0);

int remove_notice_lines() {
    return Command{"/bin/sed", "-i", "/notify_update/d", crontab_file}.run().wait_status();
}

/// As "/bin/echo line >> crontab" does it.
int append_line(std::string_view line) {
    return append_file(crontab_file, std::string{line} + '\n') ? 0 : redirection_failed;
}

int install_crontab() {
    return Command{"/usr/bin/crontab", crontab_file, "-c", "/tmp/cron/crontabs"}.run().wait_status();
}

std::string older_line() {
    std::vector<std::string_view> flags;
    if (Get_SMTP_FW_Update())
        flags.push_back("-m");
    if (Get_SMS_FW_Update())
        flags.push_back("-s");
    if (Get_Push_Notification_FW_Update())
        flags.push_back("-p");
    if (flags.empty())
        return {};
    return fmt::format("{} * * * /sbin/notify_update {} 1>/dev/null 2>&1", older_schedule, join(flags, " "));
}

/// What to do with the notice lines that are there: keep them when the newer one is among them.
enum class Found { none, newer, other };

Found notice_lines() {
    if (Command{"/bin/grep", marker, crontab_file}.run().wait_status() != 0)
        return Found::none;
    const std::string text = read_file(crontab_file).value_or("");
    bool older = false;
    bool newer = false;
    for (const std::string_view line : split_lines(text))
        if (contains(line, marker)) {
            older = older || line.starts_with(older_schedule);
            newer = newer || contains(line, "nc");
        }
    return newer && !older ? Found::newer : Found::other;
}

} // namespace

int Reset_Notify_Update_Crontab() {
    const FileLock lock{crontab_file, FileLock::write};
    if (const int status = remove_notice_lines())
        return status;
    if (const std::string line = older_line(); !line.empty())
        if (const int status = append_line(line))
            return status;
    return install_crontab();
}

int Init_Notify_Update_Crontab() {
    const FileLock lock{crontab_file, FileLock::write};
    const time_t now = time(nullptr);
    switch (notice_lines()) {
    case Found::newer:
        return 0;
    case Found::other:
        if (const int status = remove_notice_lines())
            return status;
        break;
    case Found::none:
        break;
    }
    // Units spread their queries over the hour by the second at which this runs.
    const long long minute = static_cast<long long>(now) % 60;
    if (const int status = append_line(
            fmt::format("{} 9,21 * * * /sbin/notify_update --nc 1>/dev/null 2>&1", minute ? minute : 1)))
        return status;
    return install_crontab();
}
