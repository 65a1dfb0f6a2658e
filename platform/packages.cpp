#include <ostra/platform/packages.h>

#include "platform/facts.h"
#include "platform/ini_store.h"
#include "support/c_api.h"

using namespace ostra;
using namespace ostra::platform;

static_assert(sizeof(APP_TOKEN_SUPPORT) == 3 * 257);

int Is_ZPKG_Installed(const char *name) { return name && flag_fact("Packages", name); }

int Get_App_Token_Support_List(APP_TOKEN_SUPPORT **list, int *count) {
    constexpr std::string_view section = "Token Apps";
    const auto facts = load_ini(facts_file);
    if (!list || !count || (!facts && facts.error() != ENOENT))
        return -1;

    std::vector<APP_TOKEN_SUPPORT> apps;
    for (const std::string_view token_id :
         facts ? (*facts)->keys(section) : std::vector<std::string_view>{}) {
        APP_TOKEN_SUPPORT &app = apps.emplace_back();
        copy_text(app.token_id, token_id);
        copy_text(app.package, *(*facts)->find(section, token_id));
    }
    *count = hand_over(apps, list);
    return *count < 0 ? -1 : 0;
}
