#include <ostra/core/ini_text.h>

#include "core/ini_engine.h"
#include "support/c_api.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/file_version.h"
#include "support/replace_file.h"
#include "support/text.h"
#include "support/thread.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <fmt/core.h>
#include <memory>
#include <sys/stat.h>

using namespace ostra;

namespace {

Status apply(std::string_view section, const char *key, const char *value, const char *path) {
    if (!path || !is_sound_ini_change(section, key, value))
        return Status::failure(EINVAL);
    const auto text = read_file(path);
    if (!text && text.error() != ENOENT)
        return text.status();
    const bool sets = key && value;
    if (!text && !sets)
        return {};
    if (text && sets && find_ini_text_value(*text, section, key) == value)
        return {};
    const auto changed = change_ini_text(text.value_or(""), text.has_value(), section, key, value);
    if (!changed)
        return Status::failure(EINVAL);
    return replace_file(path, *changed);
}

/// The beginning of a value, which is all that a number is read from; nothing when it is empty.
std::optional<std::string> number_text(const char *section, const char *key, const char *path) {
    char text[64];
    return ini_gets(section, key, "", text, sizeof text, path, nullptr, nullptr) > 0
               ? std::optional<std::string>{text}
               : std::nullopt;
}

/// A file as it was read: its text, and the model of it once its version has settled.
struct ReadFile {
    FileVersion version{};
    std::string text;
    std::shared_ptr<const IniModel> model;
};

/// The files read last, the most recent first. It is never destroyed, as other threads may outlive exit().
class ReadCache {
public:
    static std::optional<ReadFile> find(const FileVersion &version) {
        const ProcessLock<ReadCache> lock;
        for (size_t turn = 0; turn < slots().size(); ++turn)
            if (const ReadFile &file = slots()[(newest_ + turn) % slots().size()];
                file.model && file.version == version)
                return ReadFile{version, {}, file.model};
        return std::nullopt;
    }

    static void keep(const ReadFile &file) {
        constexpr off_t max_size = 1 << 20;
        if (file.version.size > max_size)
            return;
        const ProcessLock<ReadCache> lock;
        newest_ = (newest_ + slots().size() - 1) % slots().size();
        slots()[newest_] = file;
    }

private:
    static std::array<ReadFile, 8> &slots() {
        static constinit std::array<ReadFile, 8> *all = nullptr;
        return *(all = all ? all : new std::array<ReadFile, 8>);
    }
    static inline size_t newest_ = 0;
};

/// A file's text, or the model of it when it is unchanged since it was last read, which costs one stat.
Result<ReadFile> read_settled(ZString path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        if (auto cached = ReadCache::find(FileVersion::of(info)))
            return std::move(*cached);
    const timespec now = FileVersion::clock();
    const Fd file = open_fd(path, O_RDONLY | O_NONBLOCK);
    if (!file || fstat(file.get(), &info) != 0)
        return Status::from_errno();
    auto text = read_all(file.get(), static_cast<size_t>(info.st_size));
    if (!text)
        return text.status();
    ReadFile read{FileVersion::of(info), std::move(*text), nullptr};
    // Kernel files change without a trace in stat; their size gives them away.
    if (S_ISREG(info.st_mode) && read.version.is_settled_at(now) && std::ssize(read.text) == info.st_size) {
        read.model = std::make_shared<const IniModel>(read.text, true);
        ReadCache::keep(read);
    }
    return read;
}

} // namespace

Result<std::string> ostra::read_ini_value(ZString path, ZString section, ZString key) {
    if (key.is_null())
        return Status::failure(EINVAL);
    const auto file = read_settled(path);
    if (!file)
        return file.status();
    const auto value = file->model ? file->model->find(section.view(), key.view())
                                   : find_ini_text_value(file->text, section.view(), key.view());
    if (value)
        return std::string{*value};
    return Status::failure(ENXIO);
}

int ini_gets(const char *section, const char *key, const char *fallback, char *buffer, int size,
             const char *path, int *found, int *value_length) {
    if (!key || size < 0)
        return 0;
    const auto value = read_ini_value(path, section, key);
    if (value) {
        store(found, 1);
        store(value_length, value->size());
    }
    return std::max(0, copy_text(buffer, size, value ? *value : or_empty(fallback)));
}

long ini_getl(const char *section, const char *key, long fallback, const char *path) {
    const auto text = number_text(section, key, path);
    return text ? leading_integer(*text) : fallback;
}

float ini_getf(const char *section, const char *key, float fallback, const char *path) {
    const auto text = number_text(section, key, path);
    return text ? static_cast<float>(std::strtod(text->c_str(), nullptr)) : fallback;
}

int ini_getbool(const char *section, const char *key, int fallback, const char *path) {
    const std::string initial = number_text(section, key, path).value_or("").substr(0, 1);
    if (contains_any(initial, "1TtYy"))
        return 1;
    return contains_any(initial, "0FfNn") ? 0 : fallback;
}

int ini_puts(const char *section, const char *key, const char *value, const char *path) {
    return apply(or_empty(section), key, value, path) ? 1 : 0;
}

int ini_putl(const char *section, const char *key, long value, const char *path) {
    return key && ini_puts(section, key, std::to_string(value).c_str(), path);
}

int ini_putf(const char *section, const char *key, float value, const char *path) {
    return key && ini_puts(section, key, std::to_string(value).c_str(), path);
}
