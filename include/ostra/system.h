#pragma once

/* System administration and hardware. */

#include <ostra/system/app_hook.h>
#include <ostra/system/clock.h>
#include <ostra/system/dst_custom.h>
#include <ostra/system/ntp.h>
#include <ostra/system/task_status.h>
#include <ostra/system/time_zone.h>
#include <ostra/system/zone_file.h>
