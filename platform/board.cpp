#include <ostra/platform/board.h>

#include "platform/facts.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

using namespace ostra;
using namespace ostra::platform;

namespace {

constexpr char service_log[] = "/var/log/service.log";

} // namespace

int Is_System_Update_Locked() { return number_fact("Firmware", "Update Locked"); }

int LM_Is_Enabled() { return flag_fact("Service Log", "Enable"); }

int LM_Service_Redirect_Output(const char *command) {
    const auto words = split_words(or_empty(command), blanks);
    if (words.empty())
        return -1;
    journal(__func__, {command});
    const Fd log = open_fd(service_log, O_WRONLY | O_CREAT | O_APPEND, 0600);
    return Command{std::vector<std::string>{words.begin(), words.end()}}
        .output_to(log.get())
        .errors_to(log.get())
        .run()
        .wait_status();
}
