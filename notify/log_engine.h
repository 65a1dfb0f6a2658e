#pragma once

#include "core/events.h"

#include <string_view>

// Entries and notices that go to the log engine's own daemon, which the storage and drive events use.

namespace ostra {

/// An event-log entry with an empty message id; a long message is cut.
void log_engine_entry(int level, std::string_view message, const Origin &origin = {});

/// What the notification centre is told of an event.
struct CentreNotice {
    int category;
    std::string_view object; ///< what it is about: a volume, a drive
    int code;
    std::string_view message_id; ///< such as "MSG_VO_012"
    int count;                   ///< of the parameters
    std::string_view parameters; ///< joined by ';'
    std::string_view text;       ///< the English text
};

void send_centre_notice(int level, const CentreNotice &notice, const Origin &origin = {});

} // namespace ostra
