#include "notify/log_engine.h"

#include "support/c_api.h"

#include <ostra/platform/log_engine.h>
#include <string>

namespace ostra {

void log_engine_entry(int level, std::string_view message, const Origin &origin) {
    const LOG_EVENT_RECORD record = event_record(level, message, origin);
    SendEVMsgidToLogEngine(record.level, record.user, record.address, record.computer, "", record.message);
}

void send_centre_notice(int level, const CentreNotice &notice, const Origin &origin) {
    const std::string object{notice.object}, id{notice.message_id}, parameters{notice.parameters},
        text{notice.text};
    SendNoticeToLogEngine(ChangeLogTypeToNoticeSeverity(level), 0, 0, "", notice.category, object.c_str(),
                          notice.code, -1, 0, or_empty(origin.user).data(), or_empty(origin.address).data(),
                          "", id.c_str(), notice.count, parameters.c_str(), text.c_str());
}

} // namespace ostra
