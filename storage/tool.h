#pragma once

#include <string>
#include <string_view>
#include <vector>

// The running kernel target is changed by one outside tool, one operation a run:
// "/sbin/iscsi_util --<switch> key=value,key=value...".

namespace ostra::iscsi {

struct ToolPair {
    std::string_view key;
    std::string value;
};

enum class Output { discarded, kept };

/// Runs the tool with one switch and its pairs, after writing out what the thread changed in the store.
/// Returns its exit status, or -1 without running it when a value holds a comma.
int run_tool(std::string_view option, const std::vector<ToolPair> &pairs, Output output = Output::discarded);

/// A CHAP setting as the key file carries it.
struct ChapValues {
    bool on = false;
    std::string user, secret;
    bool mutual_on = false;
    std::string mutual_user, mutual_secret;
};

/// Sends target access control with CHAP through the key file "/tmp/target_acl.conf", which only its owner
/// can read and which is gone afterwards. -1 when the file cannot be made or a value holds a line break.
int send_key_file(std::string_view option, std::string_view target_iqn, std::string_view initiator_iqn,
                  const ChapValues &chap);

/// The access mode that the tool is given for a stored one: 1 for 0, else 0.
constexpr int tool_access_mode(int stored) { return stored == 0 ? 1 : 0; }

} // namespace ostra::iscsi
