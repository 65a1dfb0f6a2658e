#pragma once

#include <string>
#include <string_view>

// The bind mounts of the version 4 tree, judged against one reading of the mount table.

namespace ostra {

inline constexpr char nfs4_root[] = "/share/NFSv=4";

/// What /bin/mount lists, read once for many questions.
class MountList {
public:
    MountList();
    bool has_bind_mount(std::string_view name, std::string_view path) const;

private:
    std::string listed_;
};

} // namespace ostra
