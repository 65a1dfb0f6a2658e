#include <ostra/network/thunderbolt.h>

#include "core/trace_log.h"

using namespace ostra;

namespace {

constexpr char usual_path[] = "/var/log/lib_tbtnet.log";

constinit TraceLog thunderbolt_log{{.path = usual_path,
                                    .mask = 0xFFFF,
                                    .max_path_length = 127,
                                    .rotate_above = 1024 * 1024,
                                    .lock_mode = 0700}};

} // namespace

int TBT_Set_Debug(uint32_t mask, const char *path, int file_output) {
    thunderbolt_log.configure(mask, file_output != 0, path ? path : usual_path);
    return 0;
}

int TBT_TRACE(int level, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = thunderbolt_log.print(level, format, arguments);
    va_end(arguments);
    return result;
}
