#include <ostra/apps/media_library.h>

#include "apps/media_tool.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <cerrno>
#include <fmt/core.h>
#include <ostra/platform/volumes.h>
#include <ostra/system/app_hook.h>
#include <unistd.h>

using namespace ostra;

namespace {

constexpr char migrate_log[] = "/tmp/mymediadbcmd.migratedb.log";

constexpr Key in_options{"OPTIONS", "", medialibrary_conf};
constexpr Number library_on = in_options.named("ENABLE").as_number(1);
constexpr Number realtime_scan = in_options.named("INOTIFY").as_number(1);
constexpr Number codepage = in_options.named("CODEPAGE").as_number(99);
constexpr Number daily_build = in_options.named("DAILYBUILD").as_number(0);
constexpr Number daily_hour = in_options.named("DAILYBUILD_HH").as_number(0);
constexpr Number daily_minute = in_options.named("DAILYBUILD_MM").as_number(0);
constexpr Number daily_end_hour = in_options.named("DAILYBUILD_END_HH").as_number(-1);
constexpr Number daily_end_minute = in_options.named("DAILYBUILD_END_MM").as_number(-1);
constexpr Number low_priority = in_options.named("MAXNICE").as_number(0);
constexpr Number transcoder_on = in_transcode_server.named("ENABLE").as_number(1);
constexpr Number transcoder_watch = in_transcode_server.named("INOTIFY").as_number(1);
constexpr Text pending_migration = Key{"COMMAND", "fsmigrate", medialibrary_conf}.as_text();

int status_of(const Outcome &outcome) { return outcome.wait_status(); }
int succeeded(const Outcome &outcome) { return outcome.exit_status() == 0 ? 0 : -1; }

/// A volume as a folder name: without "/share/".
std::string volume_name(std::string_view text) {
    return std::string{text.find("/share/") != std::string_view::npos
                           ? text.substr(std::min<size_t>(7, text.size()))
                           : text};
}

/// The first line of the tool's answer to "getSysVar" as a number.
std::optional<std::optional<int>> system_variable(const char *name) {
    const Outcome answer = ask_library_tool(media_tool, {"getSysVar", name});
    if (!answer.started())
        return std::nullopt;
    return scan_int(answer.first_line());
}

int get_size_variable(const char *name, int *out) {
    if (!out)
        return -1;
    const auto value = system_variable(name);
    if (!value)
        return -1;
    *out = value->value_or(400);
    return 0;
}

int set_size_variable(const char *name, int value) {
    return value < 0 ? -1 : succeeded(run_library_tool(media_tool, {"setSysVar", name, value}));
}

} // namespace

std::optional<std::string> ostra::pause_length(int action, int seconds) {
    if (action == 0)
        return "0";
    if (action != 1 || seconds < 0)
        return std::nullopt;
    return seconds == 0 ? "-1" : std::to_string(seconds);
}

void ostra::add_schedule_times(Command &command, int hour, int minute, int end_hour, int end_minute,
                               size_t digits) {
    const auto number = [digits](int value) { return std::to_string(value).substr(0, digits); };
    command.add({number(std::max(minute, 0)), number(std::max(hour, 0))});
    if (end_hour >= 0 && end_minute >= 0)
        command.add({number(end_minute), number(end_hour)});
}

Outcome ostra::run_library_tool(const char *tool, std::initializer_list<Argument> arguments) {
    return Command{tool}.add(arguments).run();
}

Outcome ostra::ask_library_tool(const char *tool, std::initializer_list<Argument> arguments) {
    return Command{tool}.add(arguments).capture();
}

int Is_MediaLib_Enabled() { return library_on.get() == 1; }

int Enable_MediaLib(int on) {
    App_Post_Process("mediaserver", on ? "start" : "stop");
    return zero_or_eio(library_on.set(on ? 1 : 0));
}

int Is_MediaLib_Transcode_Server_Enabled() { return transcoder_on.get() == 1; }
int Enable_MediaLib_Transcode_Server(int on) { return zero_or_eio(transcoder_on.set(on ? 1 : 0)); }

int Is_MediaLib_RealTime_Scan() { return realtime_scan.get() == 1; }
int Enable_MediaLib_RealTime_Scan(int on) {
    return status_of(run_library_tool(media_tool, {on ? "inotifyStart" : "inotifyStop"}));
}

int Is_MediaLib_Transcode_RTMonitor() { return transcoder_watch.get() == 1; }
int Enable_MediaLib_Transcode_RTMonitor(int on) {
    return status_of(Command{transcode_tool, "autojob", on ? 1 : 0}.run());
}

int Is_MediaLib_Schedule_Enabled() { return daily_build.get() == 1; }
int Is_MediaLib_PriorHigh() { return low_priority.get() == 0; }
int Enable_MediaLib_PriorHigh(int on) { return zero_or_eio(low_priority.set(on ? 0 : 1)); }

int MediaLib_Codepage(int op, int page) {
    if (op == 2)
        return codepage.get();
    if (op == 4)
        return status_of(run_library_tool(media_tool, {"codepage", std::max(page, 0)}));
    return -1;
}

int MediaLib_Schedule(int op, int *hour, int *minute, int *end_hour, int *end_minute) {
    switch (op) {
    case 2:
        store(hour, daily_hour.get());
        store(minute, daily_minute.get());
        store(end_hour, daily_end_hour.get());
        store(end_minute, daily_end_minute.get());
        return 0;
    case 4: {
        if (!hour || !minute || !end_hour || !end_minute)
            return -1;
        Command command{media_tool, "SchedulBuild"};
        add_schedule_times(command, *hour, *minute, *end_hour, *end_minute);
        return status_of(command.run());
    }
    case 5:
        return status_of(run_library_tool(media_tool, {"DelSchedulBuild"}));
    default:
        return -1;
    }
}

int Restart_MediaLib() { return status_of(Command{media_init_script, "restart"}.run()); }

int Restart_MediaLib_Transcode_Server() {
    (void)Command{media_init_script, "stopTranscodeSvr"}.run();
    ::sleep(1);
    return status_of(Command{media_init_script, "startTranscodeSvr"}.run());
}

int MediaLib_Cmd(int action, int seconds, int target) {
    const auto length = pause_length(action, seconds);
    if (!length || (target != 1 && target != 2))
        return -1;
    if (target == 2)
        (void)run_library_tool(media_tool, {"pauseServer", *length, "-t", "2"});
    else
        (void)run_library_tool(media_tool, {"pauseServer", *length});
    return 0;
}

int MediaLib_Stop_Scan() { return status_of(run_library_tool(media_tool, {"stopbuildall"})); }
int MediaLib_Rescan() { return status_of(run_library_tool(media_tool, {"buildall"})); }

int MediaLib_Rebuild() {
    (void)run_library_tool(media_tool, {"rmalldb"});
    ::sleep(1);
    return MediaLib_Rescan();
}

int MediaLib_Folder_Reset() { return run_library_tool(media_tool, {"resetfolder"}).exit_status(); }

int MediaLib_ACL_Update(const char *share) {
    if (share && *share)
        return status_of(run_library_tool(media_tool, {"RevisionACL", share}));
    return status_of(run_library_tool(media_tool, {"RevisionACL"}));
}

int MediaLib_Disk(int op, const char *disk) {
    if (!disk)
        return -1;
    if (op == 5)
        return status_of(run_library_tool(media_tool, {"deldisk", disk}));
    char path[1024];
    int volume = 0;
    if (Get_Default_Volume_Path(&volume, path, sizeof path) != 0)
        return -1;
    return op == 3 ? status_of(run_library_tool(media_tool, {"adddisk", disk, path, "s01"})) : 1;
}

int MediaLib_Folder(int op, const char *path, int number, int second_number, long long flags) {
    const auto parts = path ? share_and_rest(path) : std::nullopt;
    if (!parts || parts->second.empty())
        return -1;
    const auto &[share, rest] = *parts;
    const std::string passed = std::to_string(static_cast<unsigned long long>(flags) & folder_flag_mask);
    switch (op) {
    case 3:
        return run_library_tool(media_tool, {"addfolder", share, rest, number, "0", second_number, passed})
            .exit_status();
    case 4:
        return run_library_tool(media_tool, {"updatefolder", share, rest, number, "0", second_number, passed})
            .exit_status();
    case 5:
        return run_library_tool(media_tool, {"delfolder", share, rest}).exit_status();
    case 7:
        return run_library_tool(media_tool, {"addfolder", share, rest, "7"}).exit_status();
    default:
        return 1;
    }
}

int MediaLib_Volume_Path_Migrate(const char *old_volume, const char *new_volume) {
    if (!old_volume || !new_volume || !exists(medialibrary_conf))
        return -1;
    const std::string from = volume_name(old_volume), to = volume_name(new_volume);
    if (from == to)
        return -1;
    if (::access(media_tool, X_OK) == 0) {
        (void)run_library_tool(media_tool,
                               {"fsmigrate", fmt::format("/share/{}/", from), fmt::format("/share/{}/", to)});
        return 0;
    }
    // The service reads the request as "old,new:"; a name with either separator would change it.
    if (contains_any(from, ",:") || contains_any(to, ",:"))
        return -1;
    return zero_or_eio(pending_migration.set(fmt::format("/share/{}/,/share/{}/:", from, to)));
}

int Migrate_MediaLib(const char *destination) {
    if (!destination)
        return -1;
    return Command{media_tool, "migratedb", destination}.detach().started() ? 0 : -1;
}

int Get_Migrate_MediaLib_Progress(int *percent) {
    if (!percent)
        return -1;
    const auto log = read_file_not_linked(migrate_log); // it lies in /tmp, where anyone may put another
    const auto value = log ? scan_int(first_line(*log)) : std::nullopt;
    if (value)
        *percent = *value;
    if (*percent == 100 || *percent < 0)
        (void)remove_file(migrate_log);
    return value ? 0 : -1;
}

int Get_Media_Thumb_Quality(int *quality) {
    if (!quality)
        return -1;
    const auto value = system_variable("ThumbQuality");
    if (!value)
        return -1;
    if (!*value)
        *quality = 1;
    else if (**value >= 1 && **value <= 3)
        *quality = **value;
    return 0;
}

int Set_Media_Thumb_Quality(int quality) {
    return quality < 1 || quality > 3
               ? -1
               : succeeded(run_library_tool(media_tool, {"setSysVar", "ThumbQuality", quality}));
}

int Get_Media_Min_Photo_Width(int *width) { return get_size_variable("MinPhotoWidth", width); }
int Set_Media_Min_Photo_Width(int width) { return set_size_variable("MinPhotoWidth", width); }
int Get_Media_Min_Photo_Height(int *height) { return get_size_variable("MinPhotoHeight", height); }
int Set_Media_Min_Photo_Height(int height) { return set_size_variable("MinPhotoHeight", height); }

int Get_Media_File_Type_Umask(int type, long long *mask) {
    if (!mask || type < 0 || type > 2)
        return -1;
    const Outcome answer = ask_library_tool(media_tool, {"getFileTypeUmask", "-t", type});
    if (!answer.started())
        return -1;
    *mask = parse_integer(trim(answer.first_line())).value_or(0);
    return 0;
}

int Set_Media_File_Type_Umask(int type, long long mask) {
    if (type < 0 || type > 2)
        return -1;
    return succeeded(run_library_tool(media_tool, {"setFileTypeUmask", "-t", type, mask}));
}
