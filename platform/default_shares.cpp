#include <ostra/platform/default_shares.h>

#include "platform/facts.h"
#include "support/c_api.h"
#include "support/file.h"

#include <cerrno>
#include <ostra/platform/shares.h>
#include <ostra/platform/volumes.h>

using namespace ostra;
using namespace ostra::platform;

namespace {

constexpr char default_shares[] = "Default Shares";
constexpr size_t share_name_size = DEFAULT_SHARE_NAME_SIZE;

} // namespace

int Get_Default_Share_Name(const char *key, const char *fallback, char *name) {
    if (!name)
        return 0;
    const std::string stored = key ? fact(default_shares, key) : "";
    copy_text(name, share_name_size, stored.empty() ? or_empty(fallback) : stored);
    return stored.empty() ? 0 : static_cast<int>(std::min(stored.size(), share_name_size - 1));
}

int Check_Share_Folder(const char *path) {
    if (!path)
        return -EINVAL;
    return is_folder(path) ? 0 : -ENOENT;
}

int Create_Default_Homes_Share(int flags) {
    journal(__func__, {flags});
    char volume[sizeof NAS_SHARE_INFO::path] = {};
    if (Get_Default_Volume_Path(nullptr, volume, sizeof volume) != 0)
        return -ENOENT;
    NAS_SHARE_INFO homes{};
    copy_text(homes.name, "homes");
    copy_text(homes.comment, "Home");
    copy_text(homes.path, std::string{volume} + "/homes");
    return Create_NAS_Share(&homes);
}
