#include <ostra/system/app_hook.h>

#include "core/platform_list.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/command.h"

#include <ostra/platform/packages.h>

using namespace ostra;

namespace {

constexpr char optimiser[] = "/usr/local/sbin/zboost_util";
constexpr char no_display_name[] = "null";
constexpr Text display_name{"", "Display_Name", no_display_name, "/etc/config/zpkg.conf"};

std::optional<std::string> token_id_of(std::string_view package) {
    for (const APP_TOKEN_SUPPORT &app : counted_platform_list(Get_App_Token_Support_List))
        if (field_text(app.package) == package)
            return std::string{field_text(app.token_id)};
    return std::nullopt;
}

std::vector<Command> steps_for(const char *name, std::string_view action) {
    const bool removed = action == "remove";
    const bool ends = removed || action == "stop";
    std::vector<Command> steps;
    if ((ends || action == "start") && Is_ZPKG_Installed("Zboost"))
        steps.push_back(removed ? Command{optimiser, "-R", "-n", name}
                                : Command{optimiser, "-S", "-n", name, "-E", "0"});

    const auto token_id = ends ? token_id_of(name) : std::nullopt;
    const std::string client = token_id ? display_name.in(name).get() : no_display_name;
    if (client != no_display_name) {
        steps.push_back({"/sbin/del_online_user_by_client_app", client});
        if (removed)
            steps.push_back({"/sbin/ztoken_util", "-a", "delete", "-P", *token_id});
    }
    return steps;
}

} // namespace

int App_Post_Process(const char *name, const char *action) {
    int result = 0;
    for (const Command &step : name ? steps_for(name, or_empty(action)) : std::vector<Command>{})
        result -= step.run().exit_status() < 0;
    return result;
}
