#include <ostra/sharing/nfs_service.h>

#include "sharing/nfs_bind.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/path.h"
#include "support/text.h"

#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostra;

namespace {

std::string mount_point_of(std::string_view name) { return fmt::format("{}/{}", nfs4_root, name); }

// A name may hold "/", for the sub-folders of a device share, but must stay within the tree.
bool is_mount_name(const char *name) { return name && !climbs_up(name); }

// Current mount programs list a bind mount as the device it came from, so the folders are compared too.
bool is_same_folder(const std::string &mount_point, std::string_view path) {
    const auto mounted = file_info(mount_point);
    const auto source = file_info(std::string{path});
    return mounted && source && is_same_file(*mounted, *source);
}

} // namespace

namespace ostra {

MountList::MountList() : listed_{Command{"/bin/mount"}.capture().output} {}

bool MountList::has_bind_mount(std::string_view name, std::string_view path) const {
    const std::string mount_point = mount_point_of(name);
    const std::string classic = fmt::format("{} on {} type none (rw,bind)", path, mount_point);
    const std::string entry = fmt::format(" on {} type ", mount_point);
    for (const std::string_view line : split_lines(listed_))
        if (contains(line, classic) || (contains(line, entry) && is_same_folder(mount_point, path)))
            return true;
    return false;
}

} // namespace ostra

int IsBindMounted(const char *name, const char *path) {
    return name && path && MountList{}.has_bind_mount(name, path);
}

int BindMount(const char *name, const char *path) {
    if (!is_mount_name(name) || !path)
        return -1;
    const std::string mount_point = mount_point_of(name);
    if (!file_info(mount_point)) {
        mkdir(nfs4_root, 0777);
        if (mkdir(mount_point.c_str(), 0777) != 0)
            return -1;
    }
    return Command{"/bin/mount", "-o", "bind", path, mount_point}.run().exit_status();
}

int UnbindMount(const char *name) {
    if (!is_mount_name(name))
        return -1;
    const std::string mount_point = mount_point_of(name);
    const int status = Command{"/bin/umount", mount_point}.run().exit_status();
    if (status == 0)
        rmdir(mount_point.c_str());
    return status;
}

int Unbind_Mount_By_Share(const char *name, const char *path) {
    if (Is_NFSv4_Enabled() == 1 && IsBindMounted(name, path) == 1)
        return UnbindMount(name);
    return 0;
}
