#include <ostra/sharing/sshd_config.h>

#include "core/setting.h"
#include "sharing/render_sshd.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/lock_file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <algorithm>
#include <csignal>
#include <fmt/core.h>

using namespace ostra;

namespace {

constexpr char lock_path[] = "/var/lock/sshd_config.lock";
constexpr char administrator[] = "admin";
constexpr Text tcp_forwarding = Key{"LOGIN", "SSH AllowTcpForwarding"}.as_text("FALSE");

/// The daemon's input: the forwarding switch and the accounts of the administrator's list.
SshdInput gather_sshd() {
    SshdInput input{.tcp_forwarding = tcp_forwarding.get() == "TRUE"};
    if (sshd_init_config(OSTRA_SSHD_USER_CONFIG) == 0)
        if (const SSHD_ITEM *item = sshd_get_item("AllowUsers"))
            for (const SSHD_VALUE *value = item->values; value; value = value->next)
                input.allowed.emplace_back(value->value);
    sshd_fin_config();
    return input;
}

/// The command line of a process with its separators as blanks, as ps shows it.
std::string command_line_of(const std::string &pid) {
    std::string line = read_file(fmt::format("/proc/{}/cmdline", pid)).value_or("");
    std::ranges::replace(line, '\0', ' ');
    return line;
}

} // namespace

int Make_Sshd_Conf() {
    const LockFile lock{lock_path, LockMode::exclusive, 0644};
    if (Add_Sshd_Allowed_User(administrator) != 0)
        return -1;
    const auto text = render_sshd_config(gather_sshd());
    return text && replace_file(OSTRA_SSHD_CONFIG, *text) ? 0 : -1;
}

int Kick_Sshd_Connected_User(const char *user) {
    if (!user || !*user)
        return 1;
    const std::string session = fmt::format("sshd: {}@pts", user);
    bool kicked = false;
    for (const std::string &entry : list_folder("/proc").value_or(std::vector<std::string>{}))
        if (is_all_digits(entry) && contains(command_line_of(entry), session))
            kicked = kill(static_cast<pid_t>(std::stol(entry)), SIGHUP) == 0 || kicked;
    return kicked ? 0 : 1;
}
