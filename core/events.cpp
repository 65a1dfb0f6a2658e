#include "core/events.h"

#include "support/c_api.h"

namespace ostra {

LOG_EVENT_RECORD event_record(int level, std::string_view message, const Origin &origin) {
    LOG_EVENT_RECORD record{.level = level};
    copy_text(record.user, or_empty(origin.user));
    copy_text(record.address, or_empty(origin.address));
    copy_text(record.computer, or_empty(origin.computer));
    copy_text(record.message, message);
    return record;
}

bool log_event(int level, std::string_view message, const Origin &origin) {
    const LOG_EVENT_RECORD record = event_record(level, message, origin);
    return naslog_event_add(&record) >= 0;
}

} // namespace ostra
