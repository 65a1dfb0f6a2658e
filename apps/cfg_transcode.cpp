#include <ostra/apps/media_library.h>
#include <ostra/apps/transcode.h>

#include "apps/media_tool.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/text.h"

#include <cstddef>
#include <unistd.h>

using namespace ostra;

static_assert(offsetof(TRANSCODE_FOLDER, number) == 2048 && sizeof(TRANSCODE_FOLDER) == 2056);

namespace {

constexpr char config_setter[] = "/sbin/setcfg";

constexpr const Key &in_server = in_transcode_server;
constexpr Key subtitle_key = in_server.named("SUBTITLE");
constexpr Number subtitle = subtitle_key.as_number(0);
constexpr Number scan_mode = in_server.named("ScanMode").as_number(0);
constexpr Number daily_build = in_server.named("DAILYBUILD").as_number(0);
constexpr Number daily_hour = in_server.named("DAILYBUILD_HH").as_number(0);
constexpr Number daily_minute = in_server.named("DAILYBUILD_MM").as_number(0);
constexpr Number daily_end_hour = in_server.named("DAILYBUILD_END_HH").as_number(-1);
constexpr Number daily_end_minute = in_server.named("DAILYBUILD_END_MM").as_number(-1);
constexpr Text daily_days = in_server.named("DAILYBUILD_DAY").as_text("0-6");
constexpr Number priority = in_server.named("PRIORITY").as_number(2);
constexpr int queued_first = 2;

int status_of(const Outcome &outcome) { return outcome.wait_status(); }

std::vector<TRANSCODE_FOLDER> list_folders() {
    std::vector<TRANSCODE_FOLDER> folders;
    const Outcome listed = ask_library_tool(transcode_tool, {"getsvrconf"});
    if (!listed.started())
        return folders;
    for (const std::string_view line : split_lines(listed.output)) {
        const auto fields = split_path_fields(line, 2);
        if (!fields)
            break;
        TRANSCODE_FOLDER &folder = folders.emplace_back();
        copy_text(folder.path, (*fields)[0]);
        folder.number = leading_integer(trim((*fields)[1]));
    }
    return folders;
}

} // namespace

int Is_Transcode_Subtitle() { return subtitle.get() == 1; }

int Enable_Transcode_Subtitle(int on) {
    return status_of(Command{config_setter, "-f", subtitle_key.file.view(), subtitle_key.section.view(),
                             subtitle_key.name.view(), on ? 1 : 0}
                         .run());
}

int Is_Transcode_RealTime_Scan() { return scan_mode.get() == 1; }
int Enable_Transcode_RealTime_Scan(int on) {
    return status_of(run_library_tool(transcode_tool, {on ? "inotifyStart" : "inotifyStop"}));
}

int Is_Transcode_Schedule_Enabled() { return daily_build.get() == 1; }
int Is_Transcode_Priority() { return priority.get() == queued_first; }
int Enable_Transcode_Priority(int on) { return zero_or_eio(priority.set(on ? queued_first : 0)); }

int Get_Transcode_Svr_Status(int *value) {
    const Outcome answer = ask_library_tool(transcode_tool, {"svrstatus"});
    const std::string line = answer.first_line();
    const auto halves = answer.started() ? cut(line, ":") : std::nullopt;
    const auto a = halves ? scan_int(halves->before) : std::nullopt;
    const auto b = halves ? scan_int(halves->after) : std::nullopt;
    if (!a || !b)
        return 1;
    switch (*a) {
    case 1:
        store(value, *b == 1 ? 1 : 0);
        return 1;
    case 2:
        store(value, *b == -1 ? 0 : *b);
        return 2;
    default:
        return *a != 0 ? 1 : 0;
    }
}

int Transcode_Cmd(int action, int seconds) {
    const auto length = pause_length(action, seconds);
    if (!length)
        return -1;
    (void)run_library_tool(transcode_tool, {"pause", *length});
    return 0;
}

int Transcode_Rescan() { return status_of(run_library_tool(transcode_tool, {"buildall"})); }

int Transcode_Rebuild() {
    (void)run_library_tool(transcode_tool, {"rmalldb"});
    ::sleep(1);
    return Transcode_Rescan();
}

int MediaLib_Transcode_Status() {
    const Outcome answer = ask_library_tool(transcode_tool, {"getstatus"});
    const std::string line = answer.first_line();
    const std::vector<std::string_view> words = split_words(line);
    const int status = words.size() > 1 ? leading_int(words[1]) : 0;
    return status < 200 ? status : 0;
}

int Is_MediaLib_Transcode_Paused() {
    const Outcome answer = ask_library_tool(transcode_tool, {"svrstatus"});
    if (!answer.succeeded())
        return 1;
    const std::string line = answer.first_line();
    const std::string_view first = split(line, ':').front();
    return contains(first, "0") ? 0 : 1;
}

int MediaLib_Transcode_Pause(int on) {
    if (on)
        return status_of(run_library_tool(transcode_tool, {"stop"}));
    const int started = status_of(run_library_tool(transcode_tool, {"start"}));
    return Is_MediaLib_Transcode_Paused() ? Restart_MediaLib_Transcode_Server() : started;
}

int Get_Media_Transcode_CPU_Limit(int *percent) {
    const Outcome answer = ask_library_tool(transcode_tool, {"getCpuLimit"});
    if (!percent || !answer.started())
        return -1;
    const int limit = scan_int(answer.first_line()).value_or(0);
    if (limit < 0 || limit > 100)
        return -1;
    *percent = limit;
    return 0;
}

int Set_Media_Transcode_CPU_Limit(int percent) {
    if (percent < 1 || percent > 100)
        return -1;
    return run_library_tool(transcode_tool, {"setCpuLimit", percent}).exit_status() == 0 ? 0 : -1;
}

int Transcode_Folder(int op, const char *path, long long flags, long long number) {
    if (!path || !*path)
        return -1;
    const std::string passed = std::to_string(static_cast<unsigned long long>(flags) & folder_flag_mask);
    switch (op) {
    case 3:
        return status_of(run_library_tool(transcode_tool, {"addfolder", path, passed}));
    case 4:
        return status_of(run_library_tool(transcode_tool, {"updatefolder", path, passed, number}));
    case 5:
        return status_of(run_library_tool(transcode_tool, {"delfolder", path}));
    default:
        return 1;
    }
}

int Transcode_Folder_List_All(TRANSCODE_FOLDER **list) {
    if (!list)
        return -1;
    const int count = hand_over(list_folders(), list);
    return count < 0 ? -ECHILD : count;
}

int Transcode_Folder_List_One(const char *path, TRANSCODE_FOLDER *folder) {
    return find_listed_folder(path, folder, [] { return list_folders(); });
}

int Transcode_Schedule(int op, char *days, int days_size, int *hour, int *minute, int *end_hour,
                       int *end_minute) {
    switch (op) {
    case 2:
        if (!days || days_size < 1 || !hour || !minute || !end_hour || !end_minute)
            return -1;
        *hour = daily_hour.get();
        *minute = daily_minute.get();
        *end_hour = daily_end_hour.get();
        *end_minute = daily_end_minute.get();
        (void)copy_text(days, days_size, daily_days.get());
        return 0;
    case 4: {
        if (!days || !hour || !minute || !end_hour || !end_minute)
            return -1;
        Command command{transcode_tool, "SchedulBuild", *days ? days : "0-6"};
        add_schedule_times(command, *hour, *minute, *end_hour, *end_minute, 3);
        return status_of(command.run());
    }
    case 5:
        return status_of(run_library_tool(transcode_tool, {"DelSchedulBuild"}));
    default:
        return -1;
    }
}
