#include <ostra/apps/transcode.h>

#include "apps/media_tool.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <cerrno>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

using namespace ostra;

static_assert(offsetof(TRANSCODE_QUEUE_ENTRY, path) == 8 && offsetof(TRANSCODE_QUEUE_ENTRY, text) == 16 &&
              offsetof(TRANSCODE_QUEUE_ENTRY, fourth) == 32 && offsetof(TRANSCODE_QUEUE_ENTRY, mask) == 48 &&
              offsetof(TRANSCODE_QUEUE_ENTRY, tenth) == 72 &&
              offsetof(TRANSCODE_QUEUE_ENTRY, eleventh) == 88 && sizeof(TRANSCODE_QUEUE_ENTRY) == 96);

namespace {

constexpr size_t longest_line = 4095;
constexpr size_t most_entries = 1000;
constexpr size_t entry_fields = 11;
constexpr size_t path_field = 1;

constexpr char thumb_folder[] = ".@__thumb";
constexpr char marker_folder[] = "transcode";

enum Op { ask = 2, add = 3, remove_entry = 5, add_for_resolutions = 6 };

/// The queue's resolution mask: one bit for each flag, bit 0 of its byte, and bit 44 for the last flag.
unsigned long long queue_mask(long long flags) {
    unsigned long long mask = 0;
    for (int bit = 0; bit < 6; ++bit)
        if (flags & (1LL << bit))
            mask |= 1ULL << (8 * bit);
    if (flags & 64)
        mask |= 1ULL << 44;
    return mask;
}

std::string mask_text(unsigned long long mask) {
    char text[32];
    std::snprintf(text, sizeof text, "%#016llx", mask);
    return text;
}

/// "<folder>/.@__thumb/transcode", made when needed; nothing when it cannot be made.
std::optional<std::string> marker_folder_of(std::string_view file) {
    const size_t slash = file.rfind('/');
    std::string folder = slash == std::string_view::npos ? "." : std::string{file.substr(0, slash)};
    for (const char *name : {thumb_folder, marker_folder}) {
        folder += '/';
        folder += name;
        const auto info = link_info(folder);
        if (info && S_ISDIR(info->st_mode))
            continue;
        // A file or a link of that name gives way; the folder is never reached through a link.
        if (info && !remove_file(folder))
            return std::nullopt;
        if (::mkdir(folder.c_str(), 0777) != 0 || ::chmod(folder.c_str(), 0777) != 0)
            return std::nullopt;
    }
    return folder;
}

std::string marker_of(std::string_view folder, std::string_view file) {
    const size_t slash = file.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
    return std::string{folder} + "/" + std::string{name} + ".transcoding";
}

int queue(int op, int kind, long long number, std::optional<int> rotation, const char *file) {
    const bool with_file = file && *file;
    std::vector<Argument> words;
    const auto add_rotation = [&] {
        if (rotation)
            words.insert(words.end(), {"-r", *rotation >= 1 && *rotation <= 3 ? *rotation : 0});
    };
    if (op == add && with_file) {
        words = {"addfile", file, Is_Transcode_Priority() ? "2" : "0"};
        add_rotation();
    } else if (op == add_for_resolutions && with_file) {
        if (number <= 0)
            return -1;
        words = {"addfile", file, kind >= 0 && kind <= 2 ? kind : 0};
        add_rotation();
        words.insert(words.end(), {"-p", mask_text(queue_mask(number))});
    } else if (op == remove_entry && with_file) {
        const int status = run_library_tool(transcode_tool, {"rmfile", file}).wait_status();
        (void)run_library_tool(media_tool, {"TranscodeStatus", file, "0"});
        (void)MediaLib_Transcoding_CheckFile(op, file);
        return status;
    } else if (op == remove_entry && number > 0) {
        words = {"rmfilebyid", number};
    } else if (op == remove_entry && kind == 1) {
        words = {"clearfinishlog"};
    } else if (op == remove_entry && kind == 5) {
        words = {"rmpath", "", "0", "2"};
    } else {
        return -1;
    }
    Command command{transcode_tool};
    for (Argument &word : words)
        command.add(std::move(word));
    const int status = command.run().wait_status();
    if (with_file)
        (void)MediaLib_Transcoding_CheckFile(op, file);
    return status;
}

using Entries = RecordsWithPaths<TRANSCODE_QUEUE_ENTRY>;

int64_t number_of(std::string_view text) { return leading_integer(trim(text)); }
uint64_t unsigned_of(std::string_view text, int base = 10) {
    return std::strtoull(std::string{trim(text)}.c_str(), nullptr, base);
}

/// The fields of one line; fewer than eleven for a short line, which the tool ends without its tail.
std::optional<std::vector<std::string_view>> entry_fields_of(std::string_view line, size_t count) {
    const size_t fields = split(line, ':').size();
    if (fields >= count)
        return split_path_fields(line, count, path_field);
    // Without the tail, a path cannot be told from colons in it.
    if (fields == 6 || fields == 7)
        return split(line, ':');
    return std::nullopt;
}

TRANSCODE_QUEUE_ENTRY entry_of(const std::vector<std::string_view> &f) {
    TRANSCODE_QUEUE_ENTRY entry{};
    entry.id = number_of(f[0]);
    copy_text(entry.text, f[2]);
    entry.fourth = number_of(f[3]);
    entry.fifth = static_cast<int32_t>(number_of(f[4]));
    entry.sixth = static_cast<int32_t>(number_of(f[5]));
    if (f.size() > 6)
        entry.mask = unsigned_of(f[6], 16);
    if (f.size() >= entry_fields) {
        entry.eighth = number_of(f[7]);
        entry.ninth = unsigned_of(f[8]);
        copy_text(entry.tenth, f[9]);
        entry.eleventh = unsigned_of(f[10]);
    } else {
        copy_text(entry.tenth, "0");
    }
    return entry;
}

const char *kind_word(int kind) {
    switch (kind) {
    case 0:
        return "waiting";
    case 1:
        return "finish";
    case 3:
        return "ongoing";
    default:
        return "all";
    }
}

} // namespace

int MediaLib_Transcode_Queue(int op, int kind, long long number, const char *file) {
    return queue(op, kind, number, std::nullopt, file);
}

int MediaLib_Rotate_Transcode_Queue(int op, int kind, long long number, int rotation, const char *file) {
    return queue(op, kind, number, rotation, file);
}

int MediaLib_Transcode_Queue_Swap(long long a, long long b) {
    if (a <= 0 || b <= 0)
        return -1;
    return run_library_tool(transcode_tool, {"swapwaitingjob", a, b}).wait_status();
}

int MediaLib_Transcoding_CheckFile(int op, const char *file) {
    if (!file || !*file)
        return 0;
    const auto folder = marker_folder_of(file);
    if (!folder)
        return 0;
    const std::string marker = marker_of(*folder, file);
    switch (op) {
    case add:
    case add_for_resolutions:
        return create_if_missing(marker, 0666) ? 1 : 0;
    case ask:
        return exists(marker) ? 1 : 0;
    case remove_entry:
        (void)remove_file(marker);
        return 1;
    default:
        return 0;
    }
}

int MediaLib_Transcode_Queue_List(int kind, TRANSCODE_QUEUE_ENTRY **list) {
    if (!list)
        return -1;
    *list = nullptr;
    const Outcome listed = ask_library_tool(transcode_tool, {"listqueue", kind_word(kind)});
    Entries entries;
    for (const std::string_view line : split_lines(listed.output)) {
        if (entries.size() == most_entries)
            break; // the rest is read and dropped
        const auto fields = entry_fields_of(line.substr(0, longest_line), entry_fields);
        if (!fields)
            break;
        if (!entries.add(entry_of(*fields), (*fields)[path_field]))
            return -ECHILD;
    }
    return entries.hand_over_to(list);
}

int MediaLib_Transcode_Queue_List_by_Paging(int kind, TRANSCODE_QUEUE_ENTRY **list, int page, int per_page,
                                            int *total, int order) {
    if (!list || !total)
        return -1;
    *list = nullptr;
    *total = 0;
    const Outcome listed = ask_library_tool(transcode_tool, {"listqueue", kind_word(kind), "-s",
                                                             static_cast<long long>(page) - 1, "-n", per_page,
                                                             "-ordertype", order});
    Entries entries;
    for (const std::string_view line : split_lines(listed.output)) {
        const auto fields = split_path_fields(line.substr(0, longest_line), entry_fields + 1, path_field);
        if (!fields)
            break;
        if (entries.size() == 0)
            *total = static_cast<int>(number_of((*fields)[entry_fields]));
        if (!entries.add(entry_of(*fields), (*fields)[path_field]))
            return -ECHILD;
    }
    return entries.hand_over_to(list);
}

int MediaLib_Free_Transcode_Queue_List(int count, TRANSCODE_QUEUE_ENTRY **list) {
    return free_records_with_paths(count, list);
}
