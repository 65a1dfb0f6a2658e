#include <ostra/sharing/sshd_config.h>

#include "core/setting.h"
#include "sharing/sshd_items.h"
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
constexpr Text tcp_forwarding{"LOGIN", "SSH AllowTcpForwarding", "FALSE"};

constexpr std::string_view removed_ciphers = "chacha20-poly1305@openssh.com";
constexpr std::string_view removed_macs = "umac-64-etm@openssh.com,umac-128-etm@openssh.com,"
                                          "hmac-sha2-256-etm@openssh.com,hmac-sha2-512-etm@openssh.com,"
                                          "hmac-sha1-etm@openssh.com";

// Without a list the daemon would let every account in, so the administrator alone is allowed then.
std::string allow_users_line() {
    std::vector<std::string> users;
    if (sshd_init_config(OSTRA_SSHD_USER_CONFIG) == 0)
        if (const SSHD_ITEM *item = sshd_get_item("AllowUsers"))
            for (const SSHD_VALUE *value = item->values; value; value = value->next)
                users.push_back(quoted_if_spaced(value->value));
    sshd_fin_config();
    if (users.empty())
        users.emplace_back(administrator);
    return fmt::format("AllowUsers {}\n", join(users, " "));
}

std::string render_sshd_config() {
    std::string text;
    for (const SshdDefault &row : sshd_default_items)
        text += fmt::format("{} {}\n", row.name, row.value);
    text += fmt::format("AllowTcpForwarding {}\n", tcp_forwarding.get() == "TRUE" ? "yes" : "no");
    text += allow_users_line();
    text += fmt::format("ciphers -{}\n", removed_ciphers);
    text += fmt::format("macs -{}\n", removed_macs);
    return text;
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
    return replace_file(OSTRA_SSHD_CONFIG, render_sshd_config()) ? 0 : -1;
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
