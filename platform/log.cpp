#include <ostra/platform/log.h>

#include "platform/facts.h"
#include "support/c_api.h"
#include "support/text.h"

using namespace ostra;
using namespace ostra::platform;

static_assert(sizeof(LOG_EVENT_RECORD) == 2312 && offsetof(LOG_EVENT_RECORD, level) == 4 &&
              offsetof(LOG_EVENT_RECORD, user) == 64 && offsetof(LOG_EVENT_RECORD, address) == 129 &&
              offsetof(LOG_EVENT_RECORD, computer) == 194 && offsetof(LOG_EVENT_RECORD, message) == 259);

namespace {

[[gnu::format(printf, 3, 0)]] int trace(const char *call, int level, const char *format, va_list arguments) {
    return journal(call, {level, trim_right(printf_text(format, arguments), "\n")});
}

} // namespace

int naslog_event_add(const LOG_EVENT_RECORD *record) {
    if (!record)
        return -1;
    return journal("event", {record->level, field_text(record->user), field_text(record->address),
                             field_text(record->computer), field_text(record->message)});
}

int naslog_notice_send(const char *application, int code, int channels, const char *category,
                       const char *name, const char *user, const char *address, const char *computer,
                       const char *message, ...) {
    std::vector<Argument> fields{application, code,    channels, category, name,
                                 user,        address, computer, message};
    va_list arguments;
    va_start(arguments, message);
    for (const char *text : texts_until_null(arguments))
        fields.emplace_back(text);
    va_end(arguments);
    return journal("notice", fields);
}

int ERR_TRACE(int level, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = trace(__func__, level, format, arguments);
    va_end(arguments);
    return result;
}

int SM_TRACE(int level, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = trace(__func__, level, format, arguments);
    va_end(arguments);
    return result;
}

int ZHA_TRACE(int level, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = trace(__func__, level, format, arguments);
    va_end(arguments);
    return result;
}
