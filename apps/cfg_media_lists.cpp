#include <ostra/apps/media_library.h>

#include "apps/media_tool.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <cerrno>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <ctime>

using namespace ostra;

static_assert(offsetof(MEDIALIB_FOLDER, share_path) == 2048 && offsetof(MEDIALIB_FOLDER, sub_path) == 2112 &&
              offsetof(MEDIALIB_FOLDER, text) == 4160 && offsetof(MEDIALIB_FOLDER, fifth) == 4232 &&
              offsetof(MEDIALIB_FOLDER, eighth) == 4244 && sizeof(MEDIALIB_FOLDER) == 4248);
static_assert(offsetof(MEDIALIB_STATE, first_line) == 8 && offsetof(MEDIALIB_STATE, descriptors) == 56 &&
              offsetof(MEDIALIB_STATE, descriptor_flag) == 72 && sizeof(MEDIALIB_STATE) == 80);
static_assert(offsetof(MEDIA_DISK_USAGE, used) == 2048 && sizeof(MEDIA_DISK_USAGE) == 2064);

namespace {

constexpr char last_build[] = "/tmp/medialibrary.lastbuild";
constexpr std::string_view share_prefix = "/share/";
constexpr size_t shortest_folder_path = 15;
constexpr size_t longest_line = 4095;

int64_t number_of(std::string_view text) { return leading_integer(trim(text)); }

/// "pause"-like words of the server status: -1 paused until resumed, 0 running, n paused for n seconds.
void set_pause(int *status, int value) {
    if (value == -1) {
        status[0] = 1, status[1] = 0;
    } else if (value == 0) {
        status[0] = 0;
    } else if (value > 0) {
        status[0] = 1, status[1] = value;
    }
}

/// A word of a status line matches a named word that it is, or begins.
bool names(std::string_view word, std::string_view named) { return !word.empty() && named.starts_with(word); }

void store_last_build(time_t *last) {
    if (!last)
        return;
    const auto info = file_info(last_build);
    *last = info ? info->st_mtime : std::time(nullptr);
}

std::optional<MEDIALIB_FOLDER> folder_of(std::string_view line) {
    const auto fields = split_path_fields(line.substr(0, longest_line), 8);
    if (!fields)
        return std::nullopt;
    MEDIALIB_FOLDER folder{};
    const auto &f = *fields;
    copy_text(folder.path, f[0]);
    if (const auto parts = share_and_rest(f[0])) {
        copy_text(folder.share_path, parts->first);
        copy_text(folder.sub_path, parts->second);
    }
    folder.second = static_cast<int32_t>(number_of(f[1]));
    folder.third = static_cast<int32_t>(number_of(f[2]));
    folder.fourth = static_cast<int32_t>(number_of(f[3]));
    folder.fifth = number_of(f[4]);
    copy_text(folder.text, f[6]);
    folder.eighth = static_cast<int32_t>(number_of(f[7]));
    return folder;
}

std::vector<MEDIALIB_FOLDER> list_folders(int type) {
    const Outcome listed = ask_library_tool(media_tool, {"getsvrconf", type < 1 ? 7 : type});
    std::vector<MEDIALIB_FOLDER> folders;
    if (!listed.started())
        return folders;
    for (const std::string_view line : split_lines(listed.output)) {
        const auto folder = folder_of(line);
        if (!folder)
            break;
        folders.push_back(*folder);
    }
    return folders;
}

int handed(int count) { return count < 0 ? -ECHILD : count; }

} // namespace

std::optional<std::vector<std::string_view>> ostra::split_path_fields(std::string_view line, size_t count,
                                                                      size_t path) {
    std::vector<std::string_view> fields = split(line, ':');
    if (fields.size() < count || path >= count)
        return std::nullopt;
    const size_t surplus = fields.size() - count;
    if (surplus > 0) {
        // The path runs from its own field up to the colon before the fields that follow it.
        const char *begin = fields[path].data();
        const char *end = fields[path + surplus].data() + fields[path + surplus].size();
        const auto first = fields.begin() + static_cast<std::ptrdiff_t>(path);
        fields.erase(first + 1, first + 1 + static_cast<std::ptrdiff_t>(surplus));
        fields[path] = std::string_view{begin, static_cast<size_t>(end - begin)};
    }
    return fields;
}

std::optional<std::pair<std::string_view, std::string_view>> ostra::share_and_rest(std::string_view path) {
    if (!path.starts_with(share_prefix) || path.size() < shortest_folder_path)
        return std::nullopt;
    const size_t slash = path.find('/', share_prefix.size());
    if (slash == std::string_view::npos || slash == share_prefix.size())
        return std::nullopt;
    return std::pair{path.substr(0, slash), path.substr(slash)};
}

int Get_MountPath_by_FullPath(const char *path, char *share_path, char *sub_path) {
    const auto parts = path && share_path && sub_path ? share_and_rest(path) : std::nullopt;
    if (!parts || parts->first.size() >= sizeof(MEDIALIB_FOLDER::share_path) ||
        parts->second.size() >= sizeof(MEDIALIB_FOLDER::sub_path))
        return -1;
    copy_text(share_path, sizeof(MEDIALIB_FOLDER::share_path), parts->first);
    copy_text(sub_path, sizeof(MEDIALIB_FOLDER::sub_path), parts->second);
    return 0;
}

int Get_Media_Svr_Status(int status[6]) {
    if (!status)
        return -1;
    const Outcome answer = ask_library_tool(media_tool, {"getServerStatus"});
    if (!answer.started())
        return -1;
    for (const std::string_view line : split_lines(answer.output)) {
        const std::vector<std::string_view> words = split_words(line);
        if (words.size() < 2)
            continue;
        const auto value = scan_int(words[1]);
        if (!value)
            continue;
        if (names(words[0], "pause"))
            set_pause(status, *value);
        else if (names(words[0], "sleep"))
            status[2] = *value;
        else if (names(words[0], "slowdown"))
            status[3] = *value;
        else if (names(words[0], "facePause"))
            set_pause(status + 4, *value);
    }
    return 0;
}

int MediaLib_Status(time_t *last) {
    store_last_build(last);
    const Outcome answer = ask_library_tool(media_tool, {"buildDBStatus"});
    return answer.output.find("S: 0") != std::string::npos ? 0 : 1;
}

int MediaLib_Status_Ex(time_t *last, MEDIALIB_STATE *state) {
    store_last_build(last);
    if (!state)
        return -1;
    *state = MEDIALIB_STATE{};
    const Outcome answer = ask_library_tool(media_tool, {"buildDBStatus"});
    if (!answer.started())
        return -1;
    const std::vector<std::string_view> lines = split_lines(answer.output);
    char word[64];
    int building = 0;
    long long a = 0, b = 0, c = 0;
    if (lines.empty() || std::sscanf(std::string{lines[0]}.c_str(), "%63s %d %lld %lld %lld", word, &building,
                                     &a, &b, &c) != 5)
        return -1;
    state->state = building != 0;
    state->first_line[0] = a, state->first_line[1] = b, state->first_line[2] = c;
    if (lines.size() > 1 &&
        std::sscanf(std::string{lines[1]}.c_str(), "%63s %lld %lld %lld", word, &a, &b, &c) == 4)
        state->second_line[0] = a, state->second_line[1] = b, state->second_line[2] = c;
    for (size_t index = 2; index < lines.size(); ++index) {
        const size_t at = lines[index].find("FD:");
        if (at == std::string_view::npos)
            continue;
        int flag = 0;
        if (std::sscanf(std::string{lines[index].substr(at + 3)}.c_str(), "%lld %lld %d", &a, &b, &flag) == 3)
            state->descriptors[0] = a, state->descriptors[1] = b, state->descriptor_flag = flag;
        break;
    }
    return 0;
}

int MediaLib_Folder_List_All(int type, MEDIALIB_FOLDER **list) {
    if (!list)
        return -1;
    return handed(hand_over(list_folders(type), list));
}

int MediaLib_Folder_List_One(int type, const char *path, MEDIALIB_FOLDER *folder) {
    return find_listed_folder(path, folder, [type] { return list_folders(type); });
}

int Get_Media_Disk_Usage(MEDIA_DISK_USAGE **list, int *count) {
    if (!list || !count)
        return -1;
    const Outcome answer = ask_library_tool(media_tool, {"getDiskUsage"});
    if (!answer.started())
        return -1;
    std::vector<MEDIA_DISK_USAGE> disks;
    for (const std::string_view line : split_lines(answer.output)) {
        const size_t last = line.rfind(':');
        if (last == std::string_view::npos)
            continue;
        const size_t before = line.rfind(':', last == 0 ? 0 : last - 1);
        MEDIA_DISK_USAGE &disk = disks.emplace_back();
        disk.count = static_cast<int32_t>(number_of(line.substr(last + 1)));
        const size_t start = before == std::string_view::npos || before == last ? 0 : before + 1;
        disk.used = number_of(line.substr(start, last - start));
        if (start > 0)
            copy_text(disk.path, line.substr(0, std::min<size_t>(start - 1, 2047)));
    }
    const int handed_over = hand_over(disks, list);
    if (handed_over < 0)
        return -ECHILD;
    *count = handed_over;
    return 0;
}
