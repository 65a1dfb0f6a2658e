#include <ostra/notify/event_log.h>

#include "core/setting.h"
#include "notify/log_engine.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <fmt/core.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostra;

namespace {

constexpr char volume_status[] = "/tmp/volume.status";
constexpr char uptime_file[] = "/proc/uptime";
constexpr Key volume_start{"Start_Time", "", volume_status};

enum class WithoutVideo { logs, skipped, error };

struct TivoEvent {
    int code;
    const char *text; ///< "{}" is the video's name
    int level;
    WithoutVideo without_video;
};

constexpr TivoEvent tivo_events[] = {
    {1, "[ZTiVo] Start a ZTiVo backup .", LOG_EVENT_INFORMATION, WithoutVideo::logs},
    {2, "[ZTiVo] Backup TiVo video \"{}\" succeeded.", LOG_EVENT_INFORMATION, WithoutVideo::skipped},
    {3, "[ZTiVo] Backup TiVo video \"{}\" failed.", LOG_EVENT_ERROR, WithoutVideo::skipped},
    {4, "[ZTiVo] Stop backup, because the free size of volume is not enough.", LOG_EVENT_WARNING,
     WithoutVideo::logs},
    {5, "", LOG_EVENT_ERROR, WithoutVideo::logs},
    {6, "[ZTiVo] Manually stop backup TiVo video \"{}\".", LOG_EVENT_WARNING, WithoutVideo::skipped},
    {7, "[ZTiVo] Backup TiVo video \"{}\" succeeded. But the size does not match.", LOG_EVENT_WARNING,
     WithoutVideo::error},
};
constexpr TivoEvent unknown_tivo_event{0, "Unknown error.", LOG_EVENT_ERROR, WithoutVideo::logs};

const TivoEvent &tivo_event(int code) {
    const auto found = std::ranges::find(tivo_events, code, &TivoEvent::code);
    return found != std::end(tivo_events) ? *found : unknown_tivo_event;
}

/// The whole seconds that /proc/uptime begins with, or 0 when it cannot be read.
int uptime_seconds() {
    const auto line = read_first_line(uptime_file);
    if (!line)
        return 0;
    const std::string_view text = *line;
    const auto digits = std::ranges::find_if(text, is_digit);
    const auto end = std::find_if_not(digits, text.end(), is_digit);
    return static_cast<int>(
        std::min<int64_t>(leading_integer(std::string_view{digits, end}), std::numeric_limits<int>::max()));
}

} // namespace

int write_log(const char *text, int level) { return text && ostra::log_event(level, text) ? 0 : -1; }

void Global_Write_Log(int code, const char *video) {
    const TivoEvent &event = tivo_event(code);
    if (video)
        return log_engine_entry(event.level, fmt::format(fmt::runtime(event.text), video));
    switch (event.without_video) {
    case WithoutVideo::logs:
        return log_engine_entry(event.level, event.text);
    case WithoutVideo::error:
        return log_engine_entry(LOG_EVENT_ERROR, "");
    case WithoutVideo::skipped:
        return;
    }
}

namespace {

/// Anyone may put a link, a FIFO or a file of their own at the status file's name in /tmp first: only the
/// system's own regular file is written, anything else is made anew.
bool own_status_file() {
    return is_own_regular_file(volume_status) ||
           static_cast<bool>(make_file_anew(volume_status, O_WRONLY, 0644));
}

} // namespace

int set_volume_start_time(int volume, int start) {
    if (!own_status_file())
        return 0;
    const std::string key = fmt::format("VOLUME{}", volume);
    return volume_start.named(key).store(std::to_string(start ? uptime_seconds() : 0));
}
