#include <ostra/platform/log_engine.h>

#include "platform/facts.h"
#include "support/c_api.h"

using namespace ostra;
using namespace ostra::platform;

int SendNoticeToLogEngineEx(int application, int category, int flags, const char *user, int kind,
                            const char *name, int action, int level, int, const char *, const char *,
                            const char *, const char *, int, int, const char *format, ...) {
    if (!format)
        return -1;
    va_list arguments;
    va_start(arguments, format);
    const std::string message = printf_text(format, arguments);
    va_end(arguments);
    return journal(__func__, {application, category, flags, user, kind, name, action, level, message});
}
