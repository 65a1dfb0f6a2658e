#include "notify/render_syslog_server.h"

#include "support/text.h"

#include <algorithm>
#include <fmt/core.h>

namespace ostra {
namespace {

constexpr char log_rotation[] = "/etc/init.d/log_rotation.sh";

bool can_write(const TrialFilter &filter) {
    return !filter.name.empty() && !contains_any(filter.name, ",; \t\r\n") &&
           !contains_any(filter.log_file, ",\r\n") && !has_line_break(filter.expression);
}

} // namespace

std::optional<std::string> render_rsyslog_trial(const TrialConfig &config) {
    if (!std::ranges::all_of(config.filters, can_write))
        return std::nullopt;
    std::string text = "$ModLoad immark\n\n";
    if (config.kernel_log)
        text += "$ModLoad imklog.so\n$KLogPermitNonKernelFacility on\n";
    if (config.tcp)
        text += fmt::format("$ModLoad imtcp.so\n$InputTCPServerRun {}\n", config.tcp_port);
    if (config.udp)
        text += fmt::format("$ModLoad imudp.so\n$UDPServerRun {}\n", config.udp_port);
    text += '\n';
    if (config.kernel_log)
        text += "$template KernLogFormat,\"%TIMESTAMP:1:10:date-rfc3339% %TIMESTAMP:12:19:date-rfc3339% "
                "%TIMESTAMP:27:$:date-rfc3339% <%PRI%> %msg:::drop-last-lf%\\n\"\n";
    text += "$template SyslogProtocolStructDataFormat,\"<%PRI%>1 %TIMESTAMP:::date-rfc3339% %HOSTNAME% "
            "%APP-NAME% %PROCID% %MSGID% %STRUCTURED-DATA% %syslogtag%%msg:::drop-last-lf%\\n\"\n\n";
    if (config.kernel_log)
        text += "$outchannel kmsg_rotation, /mnt/HDA_ROOT/.logs/kmsg, 2097152, /usr/sbin/logrotate "
                "/etc/config/logrotate.d/klog\n";
    text += fmt::format(
        "$outchannel root_rotation, /tmp/rsyslog/root_file, 10485760, {} /tmp/rsyslog/root_file\n",
        log_rotation);
    for (const TrialFilter &filter : config.filters)
        text += fmt::format("$outchannel {}, {}, {}, {} {}\n", filter.name, filter.log_file, filter.size,
                            log_rotation, filter.log_file);
    text += "\n:hostname, isequal, \"localhost\" ~\n";
    if (config.kernel_log)
        text += "kern.* $kmsg_rotation;KernLogFormat\n:syslogfacility-text, isequal, \"kern\" ~\n"
                ":msg, contains, \"kmsg\" ~\n";
    text += "*.* $root_rotation;SyslogProtocolStructDataFormat\n";
    for (const TrialFilter &filter : config.filters)
        text += fmt::format("if ({0}) then ${1};SyslogProtocolStructDataFormat\nif ({0}) then ~\n",
                            filter.expression, filter.name);
    return text;
}

} // namespace ostra
