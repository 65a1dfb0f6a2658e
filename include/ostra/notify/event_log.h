#pragma once

#include <ostra/platform/log.h>

OSTRA_BEGIN_DECLS

/** Adds the first 2,047 characters of `text` to the event log at a LOG_EVENT_ level; 0 or -1. */
int write_log(const char *text, int level);

OSTRA_END_DECLS
