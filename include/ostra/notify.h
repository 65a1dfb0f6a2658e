#pragma once

/* Notification and logging. */

#include <ostra/notify/event_log.h>
