#pragma once

/* System administration and hardware. */

#include <ostra/system/app_hook.h>
#include <ostra/system/power_schedule.h>
#include <ostra/system/update.h>
#include <ostra/system/ups.h>
