#include "core/ini_engine.h"
#include "core/trace_log.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

using namespace ostra;

namespace {

constinit TraceLog engine_log{{.path = "/var/log/ini_config.log",
                               .mask = 3,
                               .max_path_length = 31,
                               .rotate_above = 10240,
                               .lock_mode = 0666,
                               .shared_by_all = true}};

} // namespace

bool ostra::ini_trace_wants(IniTraceLevel level) { return engine_log.wants(level); }

TracedCall::TracedCall(const char *function, ZString field)
    : function_{ini_trace_wants(ini_flow) ? function : nullptr} {
    if (function_)
        INI_ERR_TRACE(ini_flow, "%s: got called with field %s.\n", function_, field.view().data());
}

TracedCall::~TracedCall() {
    const NoCancel no_cancel;
    if (function_)
        INI_ERR_TRACE(ini_flow, "%s: leave.\n", function_);
}

int INI_ERR_TRACE(int level, const char *format, ...) {
    if (!format || !engine_log.wants(level))
        return -1;
    va_list arguments;
    va_start(arguments, format);
    const std::string message = printf_text(format, arguments);
    va_end(arguments);
    return engine_log.write(message);
}

mode_t read_umask() {
    const std::string status = read_file("/proc/self/status").value_or("");
    if (const auto field = cut(status, "\nUmask:"))
        return leading_integer(first_line(field->after), 8);
    // Without /proc the mask can only be had by setting it. For that instant it is strict rather than open.
    const mode_t mask = umask(077);
    umask(mask);
    return mask;
}
