#include "core/ini_engine.h"
#include "core/trace_log.h"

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
    va_list arguments;
    va_start(arguments, format);
    const int result = engine_log.print(level, format, arguments);
    va_end(arguments);
    return result;
}
