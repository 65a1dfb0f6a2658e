#pragma once

#include "support/zstring.h"

#include <ostra/platform/log.h>

// What the administrator is told: entries of the event log, and notices from the platform's catalogues.

namespace ostra {

/// Who caused an event.
struct Origin {
    const char *user = nullptr;
    const char *address = nullptr;
    const char *computer = nullptr;
};

/// An entry of the event log; a long message or name is cut.
LOG_EVENT_RECORD event_record(int level, std::string_view message, const Origin &origin = {});

/// `level` is LOG_EVENT_INFORMATION, LOG_EVENT_WARNING or LOG_EVENT_ERROR. A long message is cut.
bool log_event(int level, std::string_view message, const Origin &origin = {});

/// How the notices of the account and reset pages name their origin.
inline constexpr Origin unnamed_computer{"", "", "---"};

/// Sends the notice `entry` with the texts that its message needs.
template <typename... Texts>
void send_notice_from(const Origin &origin, const NOTICE_ENTRY &entry, const Texts &...texts) {
    constexpr int log_and_centre = 3;
    naslog_notice_send(entry.application, entry.code, log_and_centre, entry.category, entry.name, origin.user,
                       origin.address, origin.computer, entry.message, ZString{texts}.view().data()...,
                       nullptr);
}

template <typename... Texts>
void send_notice(const NOTICE_ENTRY &entry, const Texts &...texts) {
    send_notice_from({}, entry, texts...);
}

} // namespace ostra
