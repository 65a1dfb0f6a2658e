#include <ostra/accounts/role_cache.h>

#include "accounts/sysv.h"
#include "support/c_api.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>
#include <vector>

using namespace ostra;

// The text of one ini file in a shared segment, searched in place by every process, and loaded again when
// the file's modification time changes.

namespace {

std::binary_semaphore cache_threads{1};
constexpr SystemVLock cache_lock{0x19000f, &cache_threads};
constexpr key_t cache_segment = 0x29f12;

constexpr uint32_t magic = 0x65445;
struct Header {
    uint32_t magic;
    uint32_t padding;
    int64_t modified;
    uint32_t file_size;
    uint32_t padding2;
};
static_assert(sizeof(Header) == 24);
static_assert(offsetof(Header, modified) == 8);
static_assert(offsetof(Header, file_size) == 16);

constexpr size_t longest_line = 4095;
constexpr size_t longest_key = 127;
constexpr size_t longest_value = 2047;
constexpr std::string_view blanks = " \t";

/// Twice the file's size, and room for the text's NUL however small the file.
size_t segment_size(off_t file_size) { return 2 * static_cast<size_t>(file_size) + sizeof(Header) + 1; }

Header &header_of(const Attachment &segment) { return *reinterpret_cast<Header *>(segment.data()); }

/// Copies the file behind the header, cut to what the segment holds.
bool load_text(const Attachment &segment, const char *path) {
    const Fd file = open_fd(path, O_RDONLY);
    if (!file)
        return false;
    const auto text = read_all(file.get());
    if (!text)
        return false;
    const size_t room = segment.size() - sizeof(Header) - 1;
    const size_t length = std::min(text->size(), room);
    std::memcpy(segment.data() + sizeof(Header), text->data(), length);
    segment.data()[sizeof(Header) + length] = '\0';
    return true;
}

/// The cached text of `path` as the file now is, while `cache_lock` is held. Nothing when the segment
/// cannot be had; `loaded` is false when the text had to be loaded and could not be.
struct Cached {
    Attachment segment;
    bool loaded = false;
    std::string_view text() const {
        const char *start = segment.data() + sizeof(Header);
        return {start, strnlen(start, segment.size() - sizeof(Header))};
    }
};

Cached validate(const char *path, bool forced) {
    struct stat info {};
    const bool examined = stat(path, &info) == 0;
    const int64_t modified = examined ? info.st_mtime : 0;
    const off_t file_size = examined ? info.st_size : 0;
    Cached cached{Attachment{cache_segment, segment_size(file_size)}};
    if (!cached.segment || cached.segment.size() <= sizeof(Header))
        return {};
    bool rebuilt = false;
    if (forced || header_of(cached.segment).modified != modified ||
        header_of(cached.segment).magic != magic) {
        cached.segment.detach();
        remove_segment(cache_segment);
        cached.segment = Attachment{cache_segment, segment_size(file_size)};
        if (!cached.segment || cached.segment.size() <= sizeof(Header))
            return {};
        std::memset(cached.segment.data(), 0, cached.segment.size());
        header_of(cached.segment).file_size = static_cast<uint32_t>(file_size);
        header_of(cached.segment).magic = magic;
        rebuilt = true;
    }
    cached.loaded = !rebuilt || load_text(cached.segment, path);
    // A text that could not be read bears no time, so that the next look reads the file again.
    header_of(cached.segment).modified = cached.loaded ? modified : 0;
    return cached;
}

bool same_name(std::string_view a, std::string_view b, int flags) {
    return (flags & ROLE_CONF_IGNORE_CASE) ? equals_ignoring_case(a, b) : a == b;
}

struct KeyLine {
    std::string key;
    std::string value;
};

/// The key lines of a section, in file order.
std::vector<KeyLine> key_lines(std::string_view text, std::string_view section, int flags, bool first_only,
                               std::string_view wanted_key = {}) {
    std::vector<KeyLine> found;
    bool in_section = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos)
            break; // text after the last line end is never read
        const std::string_view line = text.substr(0, std::min(end + 1, longest_line));
        text.remove_prefix(end + 1);
        const std::string_view start = trim_left(line, blanks);
        if (start.starts_with('[')) {
            const size_t close = start.rfind(']');
            if (close != std::string_view::npos) {
                in_section = same_name(start.substr(1, close - 1), section, flags);
                continue;
            }
        }
        const size_t equals = line.find('=');
        if (!in_section || equals == std::string_view::npos)
            continue;
        const std::string_view key = trim_right(trim_left(line.substr(0, equals), blanks), " \t\n");
        const std::string_view value = trim_right(trim_left(line.substr(equals + 1), blanks), " \t\n");
        if (key.empty())
            continue;
        const std::string_view kept_key = key.substr(0, longest_key);
        if (first_only && !same_name(kept_key, wanted_key, flags))
            continue;
        found.push_back({std::string{kept_key}, std::string{value.substr(0, longest_value)}});
        if (first_only)
            break;
    }
    return found;
}

/// The key lines of a section of the cached text, or 0 when the cache cannot be had and -1 when the text
/// could not be loaded.
std::variant<std::vector<KeyLine>, int> search(const char *path, const char *section, int flags,
                                               const char *key) {
    const Hold held{cache_lock};
    if (!held)
        return 0;
    const Cached cached = validate(path, false);
    if (!cached.segment)
        return 0;
    if (!cached.loaded)
        return -1;
    return key_lines(cached.text(), section, flags, key != nullptr, or_empty(key));
}

} // namespace

int Role_Conf_Get_Value(const char *path, const char *section, const char *key, char *out, int size,
                        int flags) {
    if (!path || !section || !key || !out)
        return 0;
    const auto searched = search(path, section, flags, key);
    if (const int *failure = std::get_if<int>(&searched))
        return *failure;
    const auto &found = std::get<std::vector<KeyLine>>(searched);
    if (found.empty())
        return 0;
    const std::string &value = found.front().value;
    if (size > 0) {
        const size_t copied = std::min(value.size() + 1, static_cast<size_t>(size));
        std::memcpy(out, value.c_str(), copied);
    }
    return 1;
}

int Role_Conf_Iterate_Data(const char *path, const char *section, int flags, ROLE_CONF_VISITOR visit,
                           void *context) {
    if (!path || !section)
        return 0;
    const auto searched = search(path, section, flags, nullptr);
    if (const int *failure = std::get_if<int>(&searched))
        return *failure;
    // The visitor runs without the lock, so that it may ask the cache in turn.
    int index = 0;
    for (const KeyLine &line : std::get<std::vector<KeyLine>>(searched)) {
        if (visit)
            (void)visit(line.key.c_str(), line.value.c_str(), context, index);
        ++index;
    }
    return index;
}

int Role_Conf_Reload_data(const char *path, int /*flags*/) {
    if (!path)
        return -1;
    const Hold held{cache_lock};
    if (!held)
        return -1;
    const Cached cached = validate(path, true);
    return cached.segment && cached.loaded ? 0 : -1;
}
