#include "storage/tool.h"

#include "core/ini_engine.h"
#include "storage/store.h"
#include "support/command.h"
#include "support/fd.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <unistd.h>

namespace ostra::iscsi {

namespace {

constexpr char tool[] = "/sbin/iscsi_util";
constexpr char key_folder[] = "/tmp";
constexpr char key_name[] = "target_acl.conf";
constexpr char key_file[] = "/tmp/target_acl.conf";

int status_of(const Outcome &outcome) { return outcome.succeeded() ? 0 : outcome.exit_status(); }

std::string key_file_text(std::string_view target, std::string_view initiator, const ChapValues &chap) {
    std::string text =
        fmt::format("targetIQN={}\ninitiatorIQN={}\nbCHAPEnable={}\n", target, initiator, chap.on ? 1 : 0);
    if (chap.on)
        text += fmt::format("CHAPUserName={}\nCHAPPasswd={}\n", chap.user, chap.secret);
    text += fmt::format("bMutualCHAPEnable={}\n", chap.mutual_on ? 1 : 0);
    if (chap.mutual_on)
        text +=
            fmt::format("mutualCHAPUserName={}\nmutualCHAPPasswd={}\n", chap.mutual_user, chap.mutual_secret);
    return text;
}

} // namespace

int run_tool(std::string_view option, const std::vector<ToolPair> &pairs, Output output) {
    std::string argument;
    for (const ToolPair &pair : pairs) {
        if (contains(pair.value, ","))
            return -1;
        argument += fmt::format("{}{}={}", argument.empty() ? "" : ",", pair.key, pair.value);
    }
    (void)flush_store();
    Command command{tool, fmt::format("--{}", option), argument};
    if (output == Output::kept)
        command.keep_output();
    return status_of(command.run());
}

int send_key_file(std::string_view option, std::string_view target_iqn, std::string_view initiator_iqn,
                  const ChapValues &chap) {
    for (const std::string_view value :
         {target_iqn, initiator_iqn, std::string_view{chap.user}, std::string_view{chap.secret},
          std::string_view{chap.mutual_user}, std::string_view{chap.mutual_secret}})
        if (has_line_break(value))
            return -1;
    // One file name serves every sender, so they take turns.
    const IniLock turn{key_file, IniLock::write};
    const Fd folder{open(key_folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (!turn || !folder ||
        !replace_file_at(folder.get(), key_name, key_file_text(target_iqn, initiator_iqn, chap), owner_only))
        return -1;
    const int status = run_tool(option, {{"path", key_file}}, Output::kept);
    unlinkat(folder.get(), key_name, 0);
    return status;
}

} // namespace ostra::iscsi
