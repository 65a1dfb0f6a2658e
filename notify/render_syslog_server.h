#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostra {

/// A filter as its own output channel of rsyslog.
struct TrialFilter {
    std::string_view name;
    std::string_view log_file;
    std::string_view expression; ///< rsyslog code, as the administrator wrote it
    int64_t size;                ///< in bytes, at which the log file is rotated
};

/// What a trial configuration of the syslog server is made of.
struct TrialConfig {
    bool kernel_log = false;
    bool tcp = false;
    bool udp = false;
    int tcp_port = 514;
    int udp_port = 514;
    std::vector<TrialFilter> filters;
};

/// The rsyslog configuration that is checked before the syslog server's settings are applied; nothing
/// for a filter whose name or log file would break its channel's fields, or any text with a line break.
std::optional<std::string> render_rsyslog_trial(const TrialConfig &config);

} // namespace ostra
