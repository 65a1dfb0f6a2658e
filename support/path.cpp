#include "support/path.h"

#include "support/text.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace ostra {
namespace {

// The rule of the kernel's protected_symlinks, which links that are followed by hand would escape.
bool is_planted(const std::string &path, const struct stat &link) {
    constexpr mode_t open_to_all = S_ISVTX | S_IWOTH;
    struct stat folder {};
    return link.st_uid != geteuid() && stat(parent_folder(path).c_str(), &folder) == 0 &&
           (folder.st_mode & open_to_all) == open_to_all && folder.st_uid != link.st_uid;
}

} // namespace

std::string_view base_name(std::string_view path) { return path.substr(path.rfind('/') + 1); }

std::string parent_folder(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == path.npos ? "." : std::string{path.substr(0, std::max<size_t>(slash, 1))};
}

bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && !contains(name, "/");
}

bool climbs_up(std::string_view path) {
    const auto components = split(path, '/');
    return std::find(components.begin(), components.end(), "..") != components.end();
}

Result<std::string> real_path(ZString path) {
    char resolved[PATH_MAX];
    if (!realpath(path.view().data(), resolved))
        return Status::from_errno();
    return std::string{resolved};
}

Result<std::string> read_link(ZString path) {
    char target[PATH_MAX];
    const ssize_t length = readlink(path.view().data(), target, sizeof target);
    if (length < 0)
        return Status::from_errno();
    return std::string(target, length);
}

Result<std::string> follow_links(ZString path) {
    constexpr int max_links = 40;
    if (path.view().empty())
        return Status::failure(ENOENT);

    std::string current{path.view()};
    for (int links = 0; links < max_links; ++links) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0)
            return errno == ENOENT ? Result{std::move(current)} : Status::from_errno();
        if (!S_ISLNK(info.st_mode))
            return current;
        if (is_planted(current, info))
            return Status::failure(EACCES);
        const auto target = read_link(current);
        if (!target)
            return target.status();
        current = target->starts_with('/') ? *target : parent_folder(current).append("/").append(*target);
    }
    return Status::failure(ELOOP);
}

} // namespace ostra
