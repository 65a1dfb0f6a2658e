#include <ostra/platform/log_engine.h>

#include "platform/facts.h"
#include "support/c_api.h"

#include <ostra/platform/log.h>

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

int SendEVMsgidToLogEngine(int level, const char *user, const char *address, const char *computer,
                           const char *message_id, const char *message) {
    if (!message)
        return -1;
    return journal(__func__, {level, user, address, computer, message_id, message});
}

int SendNoticeToLogEngine(int severity, int reserved1, int reserved2, const char *reserved3, int category,
                          const char *object, int code, int reserved4, int reserved5, const char *user,
                          const char *address, const char *reserved6, const char *message_id, int count,
                          const char *parameters, const char *text) {
    if (!text)
        return -1;
    return journal(__func__, {severity, reserved1, reserved2, reserved3, category, object, code, reserved4,
                              reserved5, user, address, reserved6, message_id, count, parameters, text});
}

int ChangeLogTypeToNoticeSeverity(int level) {
    return level >= LOG_EVENT_INFORMATION && level <= LOG_EVENT_ERROR ? level + 1 : 0;
}

int SendConnToLogEngine(int level, const char *user, const char *address, const char *computer, int kind,
                        int action, const char *service) {
    return journal(__func__, {level, user, address, computer, kind, action, service});
}
