#pragma once

#include "core/setting.h"
#include "support/c_api.h"
#include "support/command.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostra {

inline constexpr char medialibrary_conf[] = "/etc/config/medialibrary.conf";
inline constexpr char media_tool[] = "/usr/local/medialibrary/bin/mymediadbcmd";
inline constexpr char transcode_tool[] = "/usr/local/medialibrary/bin/mytranscodecmd";
inline constexpr char media_init_script[] = "/etc/init.d/StartMediaService.sh";
/// The transcoding server's section of the library's file.
inline constexpr Key in_transcode_server{"TRANSCODESVR", "", medialibrary_conf};
/// The only flags of a folder that the tools take.
inline constexpr unsigned long long folder_flag_mask = 0x110101010101ULL;

/// Runs one of the tools above (`media_tool`, `transcode_tool`) with its output and errors discarded.
Outcome run_library_tool(const char *tool, std::initializer_list<Argument> arguments);
/// Runs it and collects what it prints.
Outcome ask_library_tool(const char *tool, std::initializer_list<Argument> arguments);

/// Splits a line at ":" into `count` fields; surplus fields go back to the field at `path`, a path that holds
/// colons. Nothing when the line has fewer fields.
std::optional<std::vector<std::string_view>> split_path_fields(std::string_view line, size_t count,
                                                               size_t path = 0);

/// The length of a pause as the tools take it: "0" to resume (action 0), "-1" until resumed, else the
/// seconds; nothing for another action or negative seconds.
std::optional<std::string> pause_length(int action, int seconds);

/// Adds to a tool's "SchedulBuild" the times of the daily run: the start minute and hour, a negative one as
/// 0, then the end minute and hour when both are 0 or more; each number cut to `digits` characters.
void add_schedule_times(Command &command, int hour, int minute, int end_hour, int end_minute,
                        size_t digits = std::string::npos);

/// "/share/Music/Jazz" as "/share/Music" and "/Jazz"; nothing for a path that names no folder of a share.
std::optional<std::pair<std::string_view, std::string_view>> share_and_rest(std::string_view path);

/// Copies into `folder` the first of the listed folders whose path is `path`, with a "/" added to a copy of
/// it when it lacks one: 1, or 0 with the record cleared when none is, or for an empty path. `list` gives the
/// folders and is asked only for a path.
template <typename Folder, typename List>
int find_listed_folder(const char *path, Folder *folder, List list) {
    if (!folder)
        return 0;
    *folder = Folder{};
    if (!path || !*path)
        return 0;
    std::string wanted{path};
    if (!wanted.ends_with('/'))
        wanted += '/';
    for (const Folder &listed : list())
        if (field_text(listed.path) == wanted) {
            *folder = listed;
            return 1;
        }
    return 0;
}

/// Records whose `path` each owns a malloc'ed text, kept until they are handed to the caller.
template <typename Record>
class RecordsWithPaths {
public:
    RecordsWithPaths() = default;
    RecordsWithPaths(const RecordsWithPaths &) = delete;
    RecordsWithPaths &operator=(const RecordsWithPaths &) = delete;
    ~RecordsWithPaths() {
        for (Record &record : records_)
            std::free(record.path);
    }

    /// False when memory ran out.
    bool add(Record record, std::string_view path) {
        record.path = malloc_copy(path);
        if (!record.path)
            return false;
        records_.push_back(record);
        return true;
    }
    /// The length of the array handed over, or -ECHILD when memory ran out.
    int hand_over_to(Record **list) {
        const int count = hand_over(records_, list);
        if (count < 0)
            return -ECHILD;
        records_.clear();
        return count;
    }
    size_t size() const { return records_.size(); }
    const std::vector<Record> &records() const { return records_; }

private:
    std::vector<Record> records_;
};

/// Frees an array of such records that was handed over, and clears the pointer: 0, or -1 when it is NULL.
template <typename Record>
int free_records_with_paths(int count, Record **list) {
    if (!list || !*list)
        return -1;
    for (int index = 0; index < count; ++index)
        std::free((*list)[index].path);
    std::free(*list);
    *list = nullptr;
    return 0;
}

} // namespace ostra
