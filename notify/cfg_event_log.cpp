#include <ostra/notify/event_log.h>

#include "core/events.h"

int write_log(const char *text, int level) { return text && ostra::log_event(level, text) ? 0 : -1; }
