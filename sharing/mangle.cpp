#include <ostra/sharing/mangle.h>

#include "support/c_api.h"
#include "support/text.h"

#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fmt/core.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

// Short names are worked out afresh from the folder's entries in the order the folder lists them. A scan
// reads the folder once, keeps its names and the short names handed out in hash sets, and remembers the
// last number of each stem, so that one conversion costs time in proportion to the folder's size.

using namespace ostra;

namespace {

enum Failure {
    path_too_long = -1,
    name_too_long = -2,
    dos_path_too_long = -3,
    dos_name_too_long = -4,
    no_free_number = -5,
    no_such_name = -6,
};

/// The room for the real folder that a name alone is looked for in: a path of PATH_MAX and its NUL.
constexpr size_t scratch_size = 4097;
constexpr size_t longest_suffix = 8;

/// A name or an error code.
struct Named {
    int error = 0;
    std::string name;
};

struct SplitName {
    std::string_view main;
    std::string_view extension;
    bool has_extension;
};

SplitName split_file(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == name.npos)
        return {name, {}, false};
    return {name.substr(0, dot), name.substr(dot + 1), true};
}

/// What the entries of a folder are compared with: the name being converted or looked for.
struct Target {
    bool has_extension;
    std::string_view front; ///< the first three characters of its extension
    int maxlen;
    int maxext;
};

Target target_of(std::string_view name, int maxlen, int maxext) {
    const SplitName split = split_file(name);
    return {split.has_extension, split.extension.substr(0, 3), maxlen, maxext};
}

/// Whether a folder entry could be one of the numbered short names, which hold a "~" and are at most
/// eight characters, a dot and three.
bool could_be_short_name(std::string_view name) { return name.size() <= 12 && contains(name, "~"); }

/// One reading of a folder, and the short names handed out while it is scanned.
class FolderScan {
public:
    explicit FolderScan(const std::string &folder) {
        DIR *listing = opendir(folder.empty() ? "." : folder.c_str());
        if (!listing)
            return;
        opened_ = true;
        std::vector<std::pair<size_t, size_t>> spans;
        while (const dirent *entry = readdir(listing))
            if (std::string_view name = entry->d_name; name != "." && name != "..") {
                spans.emplace_back(text_.size(), name.size());
                text_ += name;
                if (could_be_short_name(name))
                    names_.emplace(name);
            }
        closedir(listing);
        entries_.reserve(spans.size());
        handed_out_.reserve(spans.size());
        for (const auto &[at, size] : spans)
            entries_.push_back(std::string_view{text_}.substr(at, size));
    }

    bool opened() const { return opened_; }
    const std::vector<std::string_view> &entries() const { return entries_; }

    Named short_name(std::string_view entry, const Target &target) {
        const SplitName split = split_file(entry);
        if (split.has_extension != target.has_extension)
            return {0, std::string{entry}};
        const auto length = static_cast<int>(split.main.size() + split.extension.size());
        if (!split.has_extension) {
            if (length <= target.maxlen)
                return {0, std::string{entry}};
            return numbered(split.main, {}, false);
        }
        if (!split.extension.starts_with(target.front))
            return {0, std::string{entry}};
        const bool long_extension = target.maxext != 0 && std::ssize(split.extension) > target.maxext;
        if (!long_extension && length <= target.maxlen)
            return {0, std::string{entry}};
        return numbered(split.main, split.extension.substr(0, 3), true);
    }

private:
    Named numbered(std::string_view main, std::string_view extension, bool has_extension) {
        if (!main.empty() && main.size() <= 7)
            main.remove_suffix(1);
        // Every candidate is made of at most the first six characters of the stem, so names that share
        // those share their candidates and can go on counting where the last one stopped.
        std::string stem{main.substr(0, longest_suffix - 2)};
        stem.append(has_extension ? "/." : "/").append(extension);
        int &number = last_number_[stem];
        for (++number;; ++number) {
            // Built by hand: a folder of similar names asks for thousands of them.
            char digits[12];
            const std::string_view written{
                digits, static_cast<size_t>(std::to_chars(std::begin(digits), std::end(digits), number).ptr -
                                            digits)};
            const size_t suffix_size = written.size() + 1;
            if (suffix_size > longest_suffix)
                return {no_free_number, {}};
            std::string candidate{main.substr(0, longest_suffix - suffix_size)};
            candidate.append("~").append(written);
            if (has_extension)
                candidate.append(".").append(extension);
            if (!names_.contains(candidate) && handed_out_.insert(candidate).second)
                return {0, std::move(candidate)};
        }
    }

    bool opened_ = false;
    std::string text_; ///< the entries' names, one after the other
    std::vector<std::string_view> entries_;
    std::unordered_set<std::string> names_; ///< the entries that a short name could collide with
    std::unordered_set<std::string> handed_out_;
    std::unordered_map<std::string, int> last_number_;
};

/// Folder and name joined by one "/".
std::string make_path(std::string_view folder, std::string_view name) {
    if (folder.empty())
        return std::string{name};
    return folder.ends_with('/') ? fmt::format("{}{}", folder, name) : fmt::format("{}/{}", folder, name);
}

bool does_file_exist(std::string_view folder, std::string_view name) {
    return access(make_path(folder, name).c_str(), F_OK) == 0;
}

Named u2d_mangle_file(const std::string &folder, std::string_view file, int maxlen, int maxext) {
    if (file.empty())
        return {};
    if (!does_file_exist(folder, file))
        return {no_such_name, {}};
    const SplitName split = split_file(file);
    const bool long_extension = maxext != 0 && std::ssize(split.extension) > maxext;
    if (!long_extension && std::ssize(split.main) + std::ssize(split.extension) <= maxlen)
        return {0, std::string{file}};

    FolderScan scan{folder};
    if (!scan.opened())
        return {no_such_name, {}};
    const Target target = target_of(file, maxlen, maxext);
    for (const std::string_view entry : scan.entries()) {
        Named named = scan.short_name(entry, target);
        if (named.error || entry == file)
            return named;
    }
    return {no_such_name, {}};
}

Named d2u_retrieve_file(const std::string &folder, std::string_view dos_name, int maxlen, int maxext) {
    if (dos_name.empty() || does_file_exist(folder, dos_name))
        return {0, std::string{dos_name}};
    const SplitName split = split_file(dos_name);
    if (split.main.size() > 8 || split.extension.size() > 3)
        return {no_such_name, {}};
    FolderScan scan{folder};
    const Target target = target_of(dos_name, maxlen, maxext);
    for (const std::string_view entry : scan.entries()) {
        Named named = scan.short_name(entry, target);
        if (named.error)
            return named;
        if (named.name == dos_name)
            return {0, std::string{entry}};
    }
    return {no_such_name, {}};
}

/// The components of a path; a leading "/" gives an empty first one, and a trailing "/" none.
std::vector<std::string_view> split_path(std::string_view path) {
    std::vector<std::string_view> components;
    for (size_t index = 0; index < path.size();) {
        const size_t end = std::min(path.find('/', index), path.size());
        components.push_back(path.substr(index, end - index));
        index = end + 1;
    }
    return components;
}

/// Converts a path component by component, each in the folder that the converted ones before it name.
template <typename Convert>
Named convert_path(std::string_view path, size_t size, int too_long, Convert convert) {
    std::string converted;
    std::string real_folder;
    bool first = true;
    for (const std::string_view component : split_path(path)) {
        Named named = convert(real_folder, component);
        if (named.error)
            return named;
        if (!first)
            converted += '/';
        converted += named.name;
        real_folder = converted.empty() ? "/" : converted;
        first = false;
        if (converted.size() + 1 > size)
            return {too_long, {}};
    }
    return {0, converted};
}

std::string without_trailing_slash(std::string_view path) {
    if (path.ends_with('/'))
        path.remove_suffix(1);
    return std::string{path};
}

int copy_out(char *buffer, int size, const std::string &text, int too_long) {
    return copy_whole_text(buffer, size, text) ? 0 : too_long;
}

/// The real folder that a resolved DOS path names: the root when a path of "/" alone resolved to nothing.
std::string real_folder_of(std::string_view dos_path, const std::string &resolved) {
    return resolved.empty() && dos_path.starts_with('/') ? "/" : resolved;
}

bool refused(const void *a, const void *b, const char *out_a, const char *out_b, int type) {
    return !a || !b || !out_a || !out_b || type < 1 || type > 3;
}

} // namespace

int Unix_2_Dosname(const char *unixpath, const char *unixname, char *path, int pathsize, char *name,
                   int namesize, int maxlen, int maxext, int type) {
    if (refused(unixpath, unixname, path, name, type))
        return -EINVAL;
    const std::string folder{unixpath};
    if (type & DOSNAME_PATH) {
        // The long path names the real folders, so each component is converted among its own siblings.
        size_t index = 0;
        const Named converted =
            convert_path(folder, static_cast<size_t>(std::max(pathsize, 0)), path_too_long,
                         [&](const std::string &, std::string_view component) {
                             const std::string parent{folder.substr(0, index)};
                             index += component.size() + 1;
                             return u2d_mangle_file(parent, component, maxlen, maxext);
                         });
        if (converted.error)
            return converted.error;
        if (const int copied = copy_out(path, pathsize, converted.name, path_too_long))
            return copied;
    } else if (const int copied = copy_out(path, pathsize, without_trailing_slash(folder), path_too_long)) {
        return copied;
    }

    if (!(type & DOSNAME_NAME))
        return copy_out(name, namesize, unixname, name_too_long);
    const Named converted = u2d_mangle_file(folder, unixname, maxlen, maxext);
    return converted.error ? converted.error : copy_out(name, namesize, converted.name, name_too_long);
}

int Dos_2_Unixname(const char *path, const char *name, char *unixpath, int unixpathsize, char *unixname,
                   int unixnamesize, int maxlen, int maxext, int type) {
    if (refused(path, name, unixpath, unixname, type))
        return -EINVAL;
    const auto resolve = [&](size_t size) {
        return convert_path(path, size, dos_path_too_long,
                            [&](const std::string &folder, std::string_view component) {
                                return d2u_retrieve_file(folder, component, maxlen, maxext);
                            });
    };
    std::string real_folder;
    if (type & DOSNAME_PATH) {
        const Named resolved = resolve(static_cast<size_t>(std::max(unixpathsize, 0)));
        if (resolved.error)
            return resolved.error;
        if (const int copied = copy_out(unixpath, unixpathsize, resolved.name, dos_path_too_long))
            return copied;
        real_folder = real_folder_of(path, resolved.name);
    } else {
        if (const int copied =
                copy_out(unixpath, unixpathsize, without_trailing_slash(path), dos_path_too_long))
            return copied;
        if (type & DOSNAME_NAME) {
            const Named resolved = resolve(scratch_size);
            if (resolved.error)
                return resolved.error;
            real_folder = real_folder_of(path, resolved.name);
        }
    }

    if (!(type & DOSNAME_NAME))
        return copy_out(unixname, unixnamesize, name, dos_name_too_long);
    const Named found = d2u_retrieve_file(real_folder, name, maxlen, maxext);
    return found.error ? found.error : copy_out(unixname, unixnamesize, found.name, dos_name_too_long);
}
