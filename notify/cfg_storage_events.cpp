#include <ostra/notify/event_log.h>
#include <ostra/notify/storage_events.h>

#include "notify/log_engine.h"

#include <algorithm>
#include <cstring>
#include <fmt/core.h>
#include <iterator>
#include <optional>
#include <ostra/platform/board.h>
#include <ostra/platform/hardware.h>

using namespace ostra;

namespace {

enum class Writer : unsigned char { base, ex };
enum class Writers : unsigned char { both, base, ex };
enum class Form : unsigned char { volume, drive };
enum class Led : unsigned char { none, on, off };
enum class Run : unsigned char { none, started, ended };

/// How a row's text is chosen; "{0}" in it is the drive number of the extra argument and "{1}" its count.
enum class Wording : unsigned char {
    fixed,          ///< `text`
    drive,          ///< `text`, or `alternative` without the extra argument
    counted,        ///< `text`, or `alternative` when the count is not 0
    positive_drive, ///< `text` for a drive number above 0, else `alternative`
    raid_target, ///< `text` with the name of the RAID level that the extra argument names, else `alternative`
    recovery,    ///< by the reason code of the extra argument
    holder,      ///< `alternative` with the text of the extra argument, from the base writer
    invalid_disk, ///< `text`; without the extra argument, the row of event 29
};

struct Notice {
    int code;
    const char *id;
};
constexpr Notice no_notice{0, ""};

struct StorageRow {
    int event;
    Writers writers;
    Wording wording;
    const char *text;
    const char *alternative;
    int level;
    Form form;
    Notice notice;
    Led led = Led::none;
    Run run = Run::none;
};

constexpr int info = LOG_EVENT_INFORMATION, warning = LOG_EVENT_WARNING, error = LOG_EVENT_ERROR;
constexpr Writers both = Writers::both, base = Writers::base, ex = Writers::ex;
constexpr Wording fixed = Wording::fixed, drive = Wording::drive;
constexpr Form volume = Form::volume, drive_form = Form::drive;

// Events 15, 16 and 26 differ between the writers, so each has a row for either.
constexpr StorageRow storage_rows[] = {
    {1, both, fixed, "Formatting begun.", nullptr, info, volume, {1, "MSG_VO_001"}, Led::on},
    {2, both, fixed, "Formatting completed.", nullptr, info, volume, {2, "MSG_VO_002"}, Led::off},
    {3,
     both,
     fixed,
     "Formatting failed(Cannot unmount disk).",
     nullptr,
     error,
     volume,
     {3, "MSG_VO_003"},
     Led::off},
    {4, both, fixed, "Formatting failed.", nullptr, error, volume, {3, "MSG_VO_003"}, Led::off},
    {5, both, fixed, "User stopped formatting.", nullptr, warning, volume, {4, "MSG_VO_003"}, Led::off},
    {6, both, fixed, "Start initialization.", nullptr, info, volume, no_notice, Led::on},
    {7, both, fixed, "Initialization completed.", nullptr, info, volume, no_notice, Led::off},
    {8, both, fixed, "Initialization failed.", nullptr, error, volume, no_notice, Led::off},
    {9, both, fixed, "Start removal", nullptr, info, volume, {27, "MSG_VO_027"}},
    {10, both, fixed, "Removal failed.", nullptr, error, volume, {29, "MSG_VO_029"}},
    {11, both, fixed, "Removal completed.", nullptr, info, volume, {28, "MSG_VO_028"}},
    {12, both, fixed, "Disk space is almost full.", nullptr, warning, volume, no_notice},
    {13, both, fixed, "Disk space is full.", nullptr, warning, volume, no_notice},
    {14, both, fixed, "Start examination.", nullptr, info, volume, {11, "MSG_VO_011"}},
    {15, base, fixed, "User stopped examining.", nullptr, warning, volume, {12, "MSG_VO_012"}},
    {15, ex, fixed, "User stopped examining.", nullptr, warning, volume, {13, "MSG_VO_013"}},
    {16, base, fixed, "Examination completed.", nullptr, info, volume, {13, "MSG_VO_013"}},
    {16, ex, fixed, "Examination completed.", nullptr, info, volume, {12, "MSG_VO_012"}},
    {17, both, fixed, "Examination failed.", nullptr, error, volume, {14, "MSG_VO_013"}},
    {18,
     both,
     Wording::holder,
     "Examination failed(Cannot unmount disk).",
     "Examination failed(Cannot unmount disk by {}).",
     error,
     volume,
     {14, "MSG_VO_013"}},
    {23, both, drive, "[Drive {0}] Start scanning bad blocks.", nullptr, info, drive_form, {5, "MSG_DK_001"}},
    {24,
     both,
     Wording::counted,
     "[Drive {0}] Bad Blocks Scan completed.",
     "[Drive {0}] Bad Blocks Scan completed. {1} bad block(s) found.",
     warning,
     drive_form,
     {6, "MSG_DK_002"}},
    {25, both, drive, "[Drive {0}] Bad Blocks Scan completed.", nullptr, info, drive_form, {6, "MSG_DK_002"}},
    {26,
     base,
     Wording::counted,
     "[Drive {0}] Scanning stopped by user.",
     "[Drive {0}] Scanning stopped by user. {1} bad block(s) found.",
     warning,
     drive_form,
     {7, "MSG_DK_003"}},
    {26,
     ex,
     Wording::counted,
     "[Drive {0}] The scanning is stopped by user.",
     "[Drive {0}] The scanning is stopped by user. {1} bad block(s) found.",
     warning,
     drive_form,
     {7, "MSG_DK_003"}},
    {27, both, drive, "[Drive {0}] Bad Blocks Scan failed.", nullptr, error, drive_form, {8, "MSG_DK_003"}},
    {28, both, Wording::invalid_disk, " Invalid Disk {0}: Wrong HDD serial number/Slot number.", nullptr,
     warning, drive_form, no_notice},
    {29, both, fixed, "Restore system default shares.", nullptr, info, volume, no_notice},
    {31, both, drive, "Drive {0} plugged in.", nullptr, info, drive_form, no_notice},
    {32, both, drive, "Drive {0} unplugged.", nullptr, error, drive_form, no_notice},
    {33, both, drive, "Drive {0} failed.", nullptr, error, volume, no_notice},
    {34, both, fixed, "Start rebuilding.", nullptr, info, volume, {9, "MSG_VO_009"}, Led::none, Run::started},
    {35,
     both,
     fixed,
     "Rebuilding completed.",
     nullptr,
     info,
     volume,
     {10, "MSG_VO_010"},
     Led::none,
     Run::ended},
    {36,
     ex,
     fixed,
     "Rebuilding skipped.",
     nullptr,
     warning,
     volume,
     {14, "MSG_VO_014"},
     Led::none,
     Run::ended},
    {37, both, fixed, "Start resyncing.", nullptr, info, volume, {15, "MSG_VO_015"}, Led::none, Run::started},
    {38, both, fixed, "Resyncing done.", nullptr, info, volume, {16, "MSG_VO_016"}, Led::none, Run::ended},
    {39, ex, fixed, "Resyncing skipped.", nullptr, warning, volume, no_notice, Led::none, Run::ended},
    {40, both, fixed, "RAID device in degraded mode.", nullptr, warning, volume, no_notice},
    {41, both, drive, "Drive {0} added into the volume.", "Hot-add drive into volume succeeded.", info,
     volume, no_notice},
    {42, both, drive, "Add drive {0} to the volume failed.", "Hot-add drive into volume failed.", error,
     volume, no_notice},
    {43, both, drive, "Drive {0} removed.", "Hot-remove drive succeeded.", info, volume, no_notice},
    {44, both, drive, "Hot-remove drive {0} failed.", "Hot-remove drive failed.", error, volume, no_notice},
    {45, both, drive, "Add drive {0} to the volume failed because the disk size is too small.",
     "Hot-add drive failed because the disk size is too small.", error, volume, no_notice},
    {46, ex, fixed, "Error occurred while accessing the devices of the volume in degraded mode.", nullptr,
     error, volume, no_notice},
    {47, ex, drive, "Error occurred while accessing Drive {0}.",
     "Error occurred while accessing the devices of the volume.", error, volume, no_notice},
    {48, ex, fixed, "Mount the file system read-only.", nullptr, warning, volume, no_notice},
    {49, ex, fixed, "Mount the file system read-only failure.", nullptr, error, volume, no_notice},
    {50, both, fixed, "RAID device is active.", nullptr, info, volume, no_notice},
    {51, both, fixed, "RAID device is inactive.", nullptr, error, volume, no_notice},
    {55,
     ex,
     Wording::raid_target,
     "Do RAID Migration to {}.",
     "Do RAID Migration.",
     info,
     volume,
     {21, "MSG_VO_021"}},
    {56, ex, fixed, "RAID Migration failed.", nullptr, error, volume, {23, "MSG_VO_023"}},
    {57, ex, fixed, "RAID Migration completed.", nullptr, info, volume, {22, "MSG_VO_022"}},
    {58, ex, fixed, "Do Raid Size Expansion.", nullptr, info, volume, {24, "MSG_VO_024"}},
    {59, ex, fixed, "Raid Size Expansion failed.", nullptr, error, volume, {26, "MSG_VO_026"}},
    {60, ex, fixed, "Raid Size Expansion completed.", nullptr, info, volume, {25, "MSG_VO_025"}},
    {61,
     ex,
     Wording::positive_drive,
     "Start to expand Raid Device: Add Drive {0}.",
     "Start to expand Raid Device.",
     info,
     volume,
     {18, "MSG_VO_018"}},
    {62, ex, fixed, "Expanding Raid Device failed.", nullptr, error, volume, {20, "MSG_VO_020"}},
    {63,
     ex,
     Wording::positive_drive,
     "Expanding Raid Device completed. Drive {0} is added.",
     "Expanding Raid Device completed.",
     info,
     volume,
     {19, "MSG_VO_019"}},
    {64, ex, drive, "Setting Spare Disk {0} completed.", "Setting Spare Disk completed.", info, volume,
     no_notice},
    {65, ex, drive, "Setting Spare Disk {0} failed.", "Setting Spare Disk failed.", error, volume, no_notice},
    {66, ex, drive, "Removing Spare Disk {0} completed.", "Removing Spare Disk completed.", info, volume,
     no_notice},
    {67, ex, drive, "Removing Spare Disk {0} failed.", "Removing Spare Disk failed.", error, volume,
     no_notice},
    {68, ex, fixed, "RAID Recovery completed.", nullptr, info, volume, no_notice},
    {69, ex, Wording::recovery, "RAID Recovery failed.", nullptr, error, volume, no_notice},
    {70, ex, fixed, "Bitmap enabled.", nullptr, info, volume, no_notice},
    {71, ex, fixed, "Bitmap disabled.", nullptr, info, volume, no_notice},
    {72, base, fixed,
     "The file system is not clean. It is suggested that you go to [Storage Manager] to run \"Check File "
     "System\".",
     nullptr, warning, volume, no_notice},
    {73, base, fixed, "Recovering journal.", nullptr, info, volume, no_notice},
    {74, ex, fixed, "Change Encryption Key succeeded.", nullptr, info, volume, no_notice},
    {75, ex, fixed, "Change Encryption Key failed.", nullptr, error, volume, no_notice},
    {76, ex, fixed, "Encrypted volume unlocked succeeded.", nullptr, info, volume, no_notice},
    {77, ex, fixed, "Encrypted volume unlocked failed.", nullptr, error, volume, no_notice},
    {81, both, fixed, "Encrypted volume initialization started.", nullptr, info, volume, no_notice, Led::on},
    {82, both, fixed, "Encrypted volume initialization completed.", nullptr, info, volume, no_notice,
     Led::off},
    {83, both, fixed, "Encrypted volume initialization failed.", nullptr, error, volume, no_notice, Led::off},
    {84, ex, fixed, "Setting global spare succeeded.", nullptr, info, volume, no_notice},
    {85, ex, fixed, "Setting global spare failed.", nullptr, info, volume, no_notice},
    {86, ex, fixed, "Cancelling global spare succeeded.", nullptr, info, volume, no_notice},
    {87, ex, fixed, "Cancelling global spare failed.", nullptr, info, volume, no_notice},
};

constexpr int unclean_file_system = 72;
constexpr int default_shares_restored = 29;
constexpr int status_led = 128;
constexpr size_t text_room = 511, joined_room = 1023;
constexpr size_t description_size = 512; // holds any description that the platform gives

constexpr int last_event(Writer writer) { return writer == Writer::base ? 83 : 87; }

const StorageRow *storage_row(int event, Writer writer) {
    if (event < 0 || event > last_event(writer))
        return nullptr;
    const Writers other = writer == Writer::base ? Writers::ex : Writers::base;
    const auto found = std::ranges::find_if(
        storage_rows, [&](const StorageRow &row) { return row.event == event && row.writers != other; });
    return found != std::end(storage_rows) ? &*found : nullptr;
}

/// The ints of the extra argument. Only rows that count read the second, which only they are given.
struct Extra {
    const void *pointer;
    int first() const { return pointer ? static_cast<const int *>(pointer)[0] : 0; }
    int second() const { return pointer ? static_cast<const int *>(pointer)[1] : 0; }
};

const char *raid_name(int level) {
    switch (level) {
    case 1:
        return "MIRROR";
    case 5:
        return "RAID5";
    case 6:
        return "RAID6";
    default:
        return nullptr;
    }
}

std::string recovery_text(Extra extra) {
    switch (extra.first()) {
    case 101:
        return "RAID Recovery failed: Not enough devices to start the array.";
    case 102:
        return "RAID Recovery failed: RAID level does not match.";
    default:
        return "RAID Recovery failed.";
    }
}

std::string drive_text(const char *text, Extra extra) {
    return fmt::format(fmt::runtime(text), extra.first());
}

/// A drive row whose drive is not given names drive 0.
std::string english_text(const StorageRow &row, Extra extra, Writer writer) {
    switch (row.wording) {
    case Wording::fixed:
        return row.text;
    case Wording::drive:
    case Wording::invalid_disk:
        return extra.pointer || !row.alternative ? drive_text(row.text, extra) : row.alternative;
    case Wording::counted:
        if (extra.second() == 0)
            return drive_text(row.text, extra);
        return fmt::format(fmt::runtime(row.alternative), extra.first(), extra.second());
    case Wording::positive_drive:
        return extra.first() > 0 ? drive_text(row.text, extra) : row.alternative;
    case Wording::raid_target: {
        const char *name = raid_name(extra.first());
        return extra.pointer && name ? fmt::format(fmt::runtime(row.text), name) : row.alternative;
    }
    case Wording::recovery:
        return recovery_text(extra);
    case Wording::holder:
        if (writer == Writer::base && extra.pointer) {
            const auto *holder = static_cast<const char *>(extra.pointer);
            return fmt::format(fmt::runtime(row.alternative),
                               std::string_view{holder, strnlen(holder, text_room)});
        }
        return row.text;
    }
    return row.text;
}

std::string cut(std::string text, size_t room) {
    if (text.size() > room)
        text.resize(room);
    return text;
}

/// What the writers share once the volume is described.
void write_storage_event(int event, Extra extra, Writer writer, int volume_number,
                         std::string_view description) {
    const StorageRow *row = storage_row(event, writer);
    if (!row)
        return;
    if (row->wording == Wording::invalid_disk && !extra.pointer)
        row = storage_row(default_shares_restored, writer);
    if (event == unclean_file_system && LM_Is_Enabled() && LM_Is_Vol_Unclean_Skipped())
        return;
    if (row->led != Led::none)
        Set_Status_Led(status_led, row->led == Led::on);
    if (row->run != Run::none)
        set_volume_start_time(volume_number, row->run == Run::started);
    if (event == unclean_file_system)
        NAS_Volume_Set_Unclean(volume_number, 1);

    const std::string text = cut(english_text(*row, extra, writer), text_room);
    std::string message = text, object{description}, parameters;
    int count = 0;
    if (row->form == Form::volume) {
        message = cut(fmt::format("{} {}", description, text), joined_room);
        parameters = std::to_string(volume_number);
        count = 1;
    } else if (extra.pointer) {
        parameters = std::to_string(extra.first());
        object = fmt::format("Drive {}", extra.first());
        count = 1;
    }
    log_engine_entry(row->level, message);
    if (row->notice.code > 0)
        send_centre_notice(row->level,
                           {12, object, row->notice.code, row->notice.id, count, parameters, text});
}

/// Keeps of a list of the record only the entries that its count says are used, and the count in range.
void keep_used(int (&list)[LOG_VOLUME_LIST_SIZE], int &count) {
    count = std::clamp(count, 0, static_cast<int>(LOG_VOLUME_LIST_SIZE));
    std::fill(list + count, std::end(list), 0);
}

std::string_view description_in(const char (&buffer)[description_size]) {
    return {buffer, strnlen(buffer, sizeof buffer)};
}

} // namespace

// The records come by value, so the copy that the description is made from is the writer's own.
void Storage_Write_Log(STORAGE_LOG_EVENT event, void *extra, LOG_VOLUME_INFO record) {
    if (!storage_row(event, Writer::base))
        return;
    keep_used(record.drives, record.drive_count);
    char description[description_size] = "";
    Get_Volume_Message2(&record, description, sizeof description);
    write_storage_event(event, {extra}, Writer::base, record.volume, description_in(description));
}

void Storage_Write_Log_Ex(STORAGE_LOG_EVENT event, void *extra, LOG_VOLUME_INFO_EX record) {
    if (!storage_row(event, Writer::ex))
        return;
    keep_used(record.drives, record.drive_count);
    keep_used(record.spares, record.spare_count);
    char description[description_size] = "";
    Get_Volume_Message_Ex2(&record, description, sizeof description);
    write_storage_event(event, {extra}, Writer::ex, record.volume, description_in(description));
}
