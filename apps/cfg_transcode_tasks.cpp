#include <ostra/apps/transcode.h>

#include "apps/json.h"
#include "apps/media_tool.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

using namespace ostra;

static_assert(offsetof(TRANSCODE_TASK, second) == 4 && offsetof(TRANSCODE_TASK, third) == 68 &&
              offsetof(TRANSCODE_TASK, app) == 324 && offsetof(TRANSCODE_TASK, fifth) == 580 &&
              offsetof(TRANSCODE_TASK, sixth) == 616 && offsetof(TRANSCODE_TASK, seventh) == 624 &&
              offsetof(TRANSCODE_TASK, path) == 632 && offsetof(TRANSCODE_TASK, ninth) == 640 &&
              offsetof(TRANSCODE_TASK, tenth) == 656 && sizeof(TRANSCODE_TASK) == 672);
static_assert(offsetof(TRANSCODE_ONGOING_INFO, progress) == 8 &&
              offsetof(TRANSCODE_ONGOING_INFO, resId) == 12 &&
              offsetof(TRANSCODE_ONGOING_INFO, resType) == 28 && sizeof(TRANSCODE_ONGOING_INFO) == 48);

namespace {

constexpr char transcoder[] = "/usr/local/medialibrary/bin/myvatranscode";
constexpr char status_pattern[] = "/tmp/.bg_ts_status_XXXXXX";
constexpr size_t task_fields = 10;
constexpr size_t task_path = 7;
constexpr size_t most_tasks = 1000;
constexpr std::string_view shared_app = "File Velk";
constexpr std::string_view server_app = "mytranscodesvr";

/// The word the transcoder takes for a single resolution flag.
const char *resolution_word(int resolution) {
    switch (resolution) {
    case 1:
        return "240p";
    case 2:
        return "360p";
    case 4:
        return "720p";
    case 8:
        return "480p";
    case 16:
        return "1080p";
    default:
        return nullptr;
    }
}

int64_t number_of(std::string_view text) { return leading_integer(trim(text)); }

TRANSCODE_TASK task_of(const std::vector<std::string_view> &f) {
    TRANSCODE_TASK task{};
    task.id = static_cast<int32_t>(number_of(f[0]));
    copy_text(task.second, f[1]);
    copy_text(task.third, f[2]);
    if (equals_ignoring_case(f[3], shared_app))
        copy_text(task.app, std::string{f[3]} + "/ Zfilo");
    else
        copy_text(task.app, f[3]);
    copy_text(task.fifth, f[4]);
    task.sixth = number_of(f[5]);
    task.seventh = static_cast<int32_t>(number_of(f[6]));
    copy_text(task.ninth, f[8]);
    copy_text(task.tenth, f[9]);
    return task;
}

struct Estimation {
    int status = 0;
    bool out_of_memory = false;
    RecordsWithPaths<TRANSCODE_TASK> tasks;
};

/// Lists the tasks into `estimation`, which a caller keeps, since it owns their paths.
void estimate(int resolution, const char *file, Estimation &estimation) {
    Command command{transcoder, "-e"};
    if (const char *word = resolution_word(resolution))
        command.add({"-s", word});
    if (file && std::string_view{file}.size() > 1)
        command.add({"-i", file, "-"});
    const Outcome listed = command.capture();
    estimation.status = listed.exit_status();
    for (const std::string_view line : split_lines(listed.output)) {
        if (estimation.tasks.size() == most_tasks)
            break;
        const auto fields = split_path_fields(line, task_fields, task_path);
        if (!fields)
            continue;
        if (!estimation.tasks.add(task_of(*fields), (*fields)[task_path])) {
            estimation.out_of_memory = true;
            return;
        }
    }
}

void copy_json_text(char *field, long size, const JsonValue *value) {
    if (value && (value->type == JsonValue::Type::string || value->type == JsonValue::Type::number))
        (void)copy_text(field, size, value->text);
}

int64_t json_number(const JsonValue *value) {
    return value && value->type == JsonValue::Type::number ? leading_integer(value->text) : 0;
}

} // namespace

int MediaLib_Transcode_Estimation(int resolution, const char *file, int *count, TRANSCODE_TASK **list) {
    if (!count || !list)
        return -1;
    *count = 0;
    *list = nullptr;
    Estimation estimation;
    estimate(resolution, file, estimation);
    const int handed = estimation.out_of_memory ? -ECHILD : estimation.tasks.hand_over_to(list);
    if (handed < 0)
        return handed;
    *count = handed;
    return estimation.status;
}

int MediaLib_Free_Transcode_Task(int count, TRANSCODE_TASK **list) {
    return free_records_with_paths(count, list);
}

int MediaLib_Transcode_Kill_Task(int id) {
    if (id < 1)
        return 0;
    Estimation estimation;
    estimate(0, nullptr, estimation);
    int status = estimation.status;
    for (const TRANSCODE_TASK &task : estimation.tasks.records())
        if (task.id == id && !equals_ignoring_case(field_text(task.app), server_app))
            status = Command{transcoder, "-kill", id}.run().wait_status();
    return status;
}

int MediaLib_Transcode_Dry_Run(int /*ignored*/, const char *file, int result[5]) {
    if (result)
        std::fill(result, result + 5, 0);
    if (!file || !result)
        return -1;
    const Outcome answer = Command{transcoder, "-d", file}.capture();
    if (!answer.started())
        return -1;
    int numbers[5] = {};
    if (std::sscanf(answer.first_line().c_str(), "%d:%d:%d:%d:%d", &numbers[0], &numbers[1], &numbers[2],
                    &numbers[3], &numbers[4]) != 5)
        return -1;
    std::copy(numbers, numbers + 5, result);
    return 0;
}

int Get_Transcode_Ongoing_Info(TRANSCODE_ONGOING_INFO **list, int *count) {
    if (!list || !count)
        return -1;
    *list = nullptr;
    *count = 0;
    const TemporaryFile answer{status_pattern};
    if (!answer || !Command{transcode_tool, "getstatus", "-json"}.output_to(answer.fd()).run().succeeded())
        return -1;
    const auto text = read_file(answer.path());
    const auto document = text ? parse_json(*text) : std::nullopt;
    if (!document || document->type != JsonValue::Type::array)
        return -1;
    std::vector<TRANSCODE_ONGOING_INFO> running;
    for (const JsonValue &item : document->items) {
        TRANSCODE_ONGOING_INFO &info = running.emplace_back();
        info.id = json_number(item.member("id"));
        info.progress = static_cast<int32_t>(json_number(item.member("progress")));
        copy_json_text(info.resId, sizeof info.resId, item.member("resId"));
        copy_json_text(info.resType, sizeof info.resType, item.member("resType"));
    }
    const int handed = hand_over(running, list);
    if (handed < 0)
        return -1;
    *count = handed;
    return 0;
}

void Free_Transcode_Ongoing_Info(TRANSCODE_ONGOING_INFO *list) { std::free(list); }
