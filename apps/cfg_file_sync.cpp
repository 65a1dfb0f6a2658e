#include <ostra/apps/file_sync.h>

#include "core/service.h"
#include "support/file.h"

#include <string_view>

using namespace ostra;

namespace {

constexpr char server_script[] = "zeesyncsrv.sh";
constexpr char server_tool[] = "/sbin/zeesyncsrv_util";
constexpr char enabled_flag[] = "/var/zfunc/zobox.enable";

} // namespace

int Restart_Zobox() {
    (void)init_script(server_script, "restart"); // the callers go on whatever the server did
    return 0;
}

int Restart_Zobox_in_Background() {
    (void)Command{std::string{"/etc/init.d/"} + server_script, "restart"}.detach();
    return 0;
}

int Reload_Zobox() {
    (void)init_script(server_script, "reload");
    return 0;
}

int Renew_Zobox_Syncing_Folder_Config(int id) {
    (void)Command{server_tool, "-S", id}.run();
    return 0;
}

int Is_Zobox_Syncing_Folder(const char *share) { return share && std::string_view{share} != "homes"; }

int Is_Zobox_Enable() { return exists(enabled_flag); }
