#include <ostra/apps/media_analysis.h>

#include "apps/media_tool.h"
#include "support/c_api.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/path.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

using namespace ostra;

static_assert(offsetof(AV_INFO, width) == 256 && offsetof(AV_INFO, duration) == 264 &&
              offsetof(AV_INFO, bitrate) == 272 && offsetof(AV_INFO, video_codec) == 280 &&
              offsetof(AV_INFO, audio_codec) == 312 && offsetof(AV_INFO, rotate) == 344 &&
              sizeof(AV_INFO) == 352);

namespace {

constexpr size_t empty_file_room = 1025;
constexpr size_t longest_line = 255;
constexpr size_t longest_codec = 16;
constexpr time_t backup_shown_for = 11;
constexpr const char *decoders[] = {"/usr/local/cayin/bin/ffmpeg", "/usr/local/medialibrary/bin/ffmpeg",
                                    "/usr/bin/ffmpeg"};

struct ThumbnailPair {
    const char *file;
    const char *backup;
};
constexpr ThumbnailPair thumbnail_pairs[] = {
    {"/tmp/photo_thumbnail.tmp", "/tmp/backup_photo_thumbnail.tmp"},
    {"/tmp/video_thumbnail.tmp", "/tmp/backup_video_thumbnail.tmp"},
    {"/tmp/music_thumbnail.tmp", "/tmp/backup_music_thumbnail.tmp"},
};

/// The first line of a file in a new text as large as the file, for the caller to free.
char *first_line_copy(const std::string &content) {
    const size_t room = content.empty() ? empty_file_room : content.size() + 1;
    char *text = allocate<char>(room);
    if (text) {
        const std::string_view line = first_line(content);
        std::memcpy(text, line.data(), line.size());
    }
    return text;
}

int progress(char **item, const char *file) {
    if (!item)
        return 0;
    const auto content = read_file_not_linked(file); // it lies in a folder that anyone may write to
    if (!content)
        return 0;
    *item = first_line_copy(*content);
    return *item ? 1 : 0;
}

void remove_if_writable(const char *backup) {
    if (::access(backup, W_OK) == 0)
        (void)remove_file(backup);
}

/// Seconds since the epoch of a time in a stat record.
bool is_recent(const struct stat &info) {
    const time_t now = std::time(nullptr);
    return std::abs(static_cast<long long>(now - info.st_mtime)) < backup_shown_for;
}

/// A field of the form "<number>x<number>" whose two numbers are above 0.
std::optional<std::pair<int, int>> size_in(std::string_view field) {
    int width = 0, height = 0;
    if (std::sscanf(std::string{field}.c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0)
        return std::nullopt;
    return std::pair{width, height};
}

/// The word after the field that holds `marker`.
std::optional<size_t> field_after(const std::vector<std::string_view> &fields, std::string_view marker) {
    for (size_t index = 0; index + 1 < fields.size(); ++index)
        if (contains(fields[index], marker))
            return index + 1;
    return std::nullopt;
}

std::string_view codec_of(std::string_view field) { return trim_right(field, ",").substr(0, longest_codec); }

void read_duration(std::string_view line, AV_INFO &info) {
    const std::string_view after = line.substr(line.find("Duration:") + std::strlen("Duration:"));
    int hours = 0, minutes = 0, seconds = 0;
    if (std::sscanf(std::string{after}.c_str(), " %d:%d:%d", &hours, &minutes, &seconds) == 3)
        info.duration = static_cast<int64_t>(hours) * 3600 + minutes * 60 + seconds;
    const std::vector<std::string_view> fields = split_words(line);
    if (const auto at = field_after(fields, "bitrate"))
        info.bitrate = std::strtoull(std::string{fields[*at]}.c_str(), nullptr, 10);
}

void read_video(std::string_view line, AV_INFO &info) {
    const std::vector<std::string_view> fields = split_words(line);
    const auto at = field_after(fields, "Video");
    if (!at)
        return;
    copy_text(info.video_codec, codec_of(fields[*at]));
    for (size_t index = *at + 1; index < fields.size(); ++index)
        if (const auto size = size_in(fields[index])) {
            info.width = size->first;
            info.height = size->second;
            break;
        }
    if (!info.video_codec[0] || info.width == 0 || info.height == 0) {
        info.width = info.height = 0;
        info.video_codec[0] = '\0';
    }
}

void read_audio(std::string_view line, AV_INFO &info) {
    const std::vector<std::string_view> fields = split_words(line);
    if (const auto at = field_after(fields, "Audio"))
        copy_text(info.audio_codec, codec_of(fields[*at]));
}

const char *decoder() {
    for (const char *path : decoders)
        if (exists(path))
            return path;
    return decoders[std::size(decoders) - 1];
}

} // namespace

int Is_Photo_Face_Recognizing(char **item) { return progress(item, "/tmp/photo_facedone.tmp"); }
int Is_Photo_Img_Classify(char **item) { return progress(item, "/tmp/photo_imgclassifydone.tmp"); }
int Is_Photo_Img_Quality(char **item) { return progress(item, "/tmp/photo_imgqualitydone.tmp"); }
int Is_Photo_Img_Similar(char **item) { return progress(item, "/tmp/photo_imgsimilardone.tmp"); }
int Is_ML_Server_Indexing(char **item) { return progress(item, "/tmp/mymediadbserver_index.tmp"); }

int Is_Thumbnail_Generating_By_File(char **item, const char *file, const char *backup) {
    if (!item || !file || !backup)
        return 0;
    // Both files lie in a folder that anyone may write to: a link put there is replaced, never followed.
    if (link_info(file)) {
        const auto content = read_file_not_linked(file);
        if (!content) {
            remove_if_writable(backup);
            return 0;
        }
        (void)replace_file_not_linked(backup, std::string{first_line(*content)} + "\n"); // a courtesy copy
        *item = first_line_copy(*content);
        return *item ? 1 : 0;
    }
    const auto info = link_info(backup);
    if (info && is_recent(*info)) {
        if (const auto content = read_file_not_linked(backup)) {
            *item = first_line_copy(*content);
            return *item ? 1 : 0;
        }
    }
    remove_if_writable(backup);
    return 0;
}

int Is_Thumbnail_Generating(char **item) {
    for (const auto &[file, backup] : thumbnail_pairs)
        if (Is_Thumbnail_Generating_By_File(item, file, backup))
            return 1;
    return 0;
}

int Is_Photo_Face_Recognition_Enable() {
    const Outcome answer = ask_library_tool(media_tool, {"getSysVar", "EnableFace"});
    return answer.started() && scan_int(answer.first_line()) == 1 ? 1 : 0;
}

int Get_One_AV_Info(const char *path, AV_INFO *info) {
    if (!path || !info)
        return -1;
    *info = AV_INFO{};
    const std::string_view whole{path};
    copy_text(info->name, whole.substr(whole.rfind('/') + 1));
    const Outcome answer = Command{decoder(), "-i", path}.capture_with_errors();
    if (!answer.started())
        return -1;
    for (std::string_view line : split_lines(answer.output)) {
        line = line.substr(0, longest_line);
        if (contains(line, "Duration:"))
            read_duration(line, *info);
        if (!info->video_codec[0] && contains(line, "Video:"))
            read_video(line, *info);
        if (!info->audio_codec[0] && contains(line, "Audio:"))
            read_audio(line, *info);
        if (const size_t at = line.find("rotate          :"); at != std::string_view::npos)
            info->rotate = leading_int(line.substr(at + std::strlen("rotate          :")));
    }
    return 0;
}
