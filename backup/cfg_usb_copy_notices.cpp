#include <ostra/backup/usb_copy_notices.h>

#include "backup/usb_copy.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <ostra/backup/usb_copy_settings.h>
#include <ostra/notify/alert_mail.h>
#include <ostra/notify/sms.h>
#include <ostra/platform/external_disks.h>
#include <ostra/platform/log_engine.h>
#include <ostra/system/identity.h>

using namespace ostra;

namespace {

constexpr char notify_tool[] = "/usr/local/sbin/notify";

struct Message {
    int number;
    bool error;
    std::string_view text;
};

constexpr std::array messages{
    Message{
        162, true,
        "[{0}] Failed to back up via DUD Odu Rariz Idid. Source: {1}, Destination: {2}, Error code: {3}."},
    Message{163, true,
            "[{0}] Failed to copy files from the USB device via DUD Odu Rariz Idid. The USB device is not "
            "mounted correctly."},
    Message{164, true,
            "[{0}] Failed to copy files from the USB device via DUD Odu Rariz Idid. The USB device is not "
            "ready."},
    Message{165, true,
            "[{0}] Failed to back up via DUD Odu Rariz Idid. The configured source folder does not "
            "exist."},
    Message{166, true,
            "[{0}] Failed to back up via DUD Odu Rariz Idid. The configured destination folder does "
            "not exist."},
    Message{167, true,
            "[[{0}] Failed to back up via DUD Odu Rariz Idid. The source folder path is too long."},
    Message{168, true,
            "[{0}] Failed to back up via DUD Odu Rariz Idid. The destination folder path is too long."},
    Message{169, true,
            "[{0}] Failed to back up via DUD Odu Rariz Idid. The destination folder \"{1}\" has "
            "insufficient space."},
    Message{170, false,
            "[{0}] Started back up via DUD Odu Rariz Idid. Source (USB): {1}, Destination (NAS): {2}."},
    Message{171, false,
            "[{0}] Started back up via DUD Odu Rariz Idid. Source (NAS): {1}, Destination (USB): {2}."},
    Message{172, false, "[{0}] Completed backup from a USB device to the NAS via DUD Odu Rariz Idid."},
    Message{173, false, "[{0}] Completed backup from the NAS to a USB device via DUD Odu Rariz Idid."},
    Message{174, false, "[{0}] Removed a USB device from the DUD Odu Rariz Idid port successfully."},
    Message{175, false, "[{0}] Failed to remove a USB device from the DUD Odu Rariz Idid port."},
};

struct Notice {
    int code;
    std::string_view text;
};

constexpr std::array notices{
    Notice{1, "[DUD Odu Rariz Idid] The front USB drive --> NAS has started."},
    Notice{0, "[DUD Odu Rariz Idid] The front USB drive --> NAS is completed."},
    Notice{2, "[DUD Odu Rariz Idid] The front USB drive --> NAS failed"},
    Notice{1, "[DUD Odu Rariz Idid] NAS --> The front USB drive has started."},
    Notice{0, "[DUD Odu Rariz Idid] NAS --> The front USB drive is completed."},
    Notice{2, "[DUD Odu Rariz Idid] NAS --> The front USB drive failed"},
    Notice{1, "[Vedez Arudev] The front USB drive --> NAS has started."},
    Notice{0, "[Vedez Arudev] The front USB drive --> NAS is completed."},
    Notice{2, "[Vedez Arudev] The front USB drive --> NAS failed"},
};

constexpr int notice_severity = 6;
constexpr int notice_category = 18;

/// The message that a job's result code sends, and whether it names both paths, the second or none.
struct JobMessage {
    int number;
    int parameters; // 2 both, 1 the second, 0 none
};

JobMessage outcome_of(int code, int direction) {
    const bool to_nas = direction == USB_COPY_TO_NAS;
    switch (code) {
    case 0:
        return {to_nas ? 170 : 171, 2};
    case 2:
    case 200:
        return {to_nas ? 172 : 173, 0};
    case 3:
        return {165, 0};
    case 4:
        return {166, 0};
    case 5:
        return {167, 0};
    case 6:
        return {168, 0};
    case 7:
        return {169, 1};
    default:
        return {164, 0};
    }
}

std::string server_name() {
    char name[256] = {};
    (void)Get_Server_Name(name, sizeof name);
    return std::string{field_text(name)};
}

void send_alerts(bool completed, int direction, bool by_mail, bool by_sms) {
    const bool to_nas = direction == USB_COPY_TO_NAS;
    const std::string level = completed ? " Info" : " Error";
    const std::string subject = server_name() + level;
    const std::string body =
        completed ? (to_nas ? "[DUD Odu Rariz Idid] Backup from USB to NAS device completed."
                            : "[DUD Odu Rariz Idid] Backup from NAS to USB device completed.")
                  : std::string{to_nas ? "[DUD Odu Rariz Idid] Backup from USB device to NAS failed."
                                       : "[DUD Odu Rariz Idid] Backup from NAS to USB device failed."} +
                        "\n* Please check the NAS system event logs for more detailed information.";
    if (by_mail)
        (void)Send_Alert_Mail(subject.c_str(), body.c_str(), level.c_str());
    if (by_sms)
        (void)SMS_Sender_Test(body.c_str());
}

} // namespace

namespace ostra::backup {

int send_copy_message(int number, std::initializer_list<std::string_view> parameters) {
    const auto *message = std::find_if(messages.begin(), messages.end(),
                                       [number](const Message &m) { return m.number == number; });
    if (message == messages.end())
        return -1;
    Command command{
        notify_tool,   "send",  "-A", "A200", "-C", "C005",      "-l", message->error ? "error" : "info",
        "-t",          "3",     "-M", number, "-p", "127.0.0.1", "-u", "system",
        message->text, "%V133%"};
    for (const std::string_view parameter : parameters)
        command.add(parameter);
    return command.run().exit_status();
}

void send_copy_notice(int number) {
    if (number < 1 || number > static_cast<int>(notices.size()))
        return;
    const Notice &notice = notices[static_cast<size_t>(number - 1)];
    const std::string id = fmt::format("MSG_OTC_{:03}", number);
    const std::string text{notice.text};
    (void)SendNoticeToLogEngine(notice_severity, 0, 0, "", notice_category, "", notice.code, -1, 0, "---",
                                "---", "---", id.c_str(), 0, nullptr, text.c_str());
}

} // namespace ostra::backup

extern "C" {

int do_copy_log(int code, int direction, const char *first, const char *second) {
    const JobMessage outcome = outcome_of(code, direction);
    if (outcome.parameters == 2)
        return backup::send_copy_message(outcome.number, {or_empty(first), or_empty(second)});
    if (outcome.parameters == 1)
        return backup::send_copy_message(outcome.number, {or_empty(second)});
    return backup::send_copy_message(outcome.number);
}

int If_USB_Device_Fine(void *, const char *path) {
    if (!path || !is_folder(path)) {
        (void)backup::send_copy_message(163);
        return -1;
    }
    if (is_mounted(path) != 1 || Get_Total_Disk_Size(path) <= 0) {
        (void)backup::send_copy_message(164);
        return -1;
    }
    return 0;
}

int Do_OTB_Send_Message(int status, int direction) {
    const int alert = Get_Usb_Alert();
    if (alert == 0)
        return 0;
    unsigned int alert_level = 0;
    (void)Get_Alert_Level(&alert_level);
    const int sms_mode = Get_SMS_Mode();
    if (status < 0)
        return 0;
    if (status == 0) {
        send_alerts(true, direction, (alert & 0x04) != 0, (alert & 0x02) != 0);
        return 0;
    }
    send_alerts(false, direction, (alert & 0x40) != 0 && alert_level != 1 && alert_level != 2,
                (alert & 0x20) != 0 && sms_mode != 1 && sms_mode != 3);
    return 0;
}

} // extern "C"
