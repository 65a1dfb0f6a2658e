#include <ostra/platform/default_shares.h>

#include "platform/facts.h"
#include "support/c_api.h"

using namespace ostra;
using namespace ostra::platform;

int Get_Default_Share_Name(const char *key, const char *fallback, char *name) {
    const std::string chosen = key ? fact("Default Shares", key) : "";
    if (!chosen.empty() && copy_whole_text(name, 65, chosen))
        return static_cast<int>(chosen.size());
    copy_text(name, 65, or_empty(fallback));
    return 0;
}
