#pragma once

/* System administration and hardware. */

#include <ostra/system/app_hook.h>
#include <ostra/system/capabilities.h>
#include <ostra/system/clock.h>
#include <ostra/system/customise.h>
#include <ostra/system/dst_custom.h>
#include <ostra/system/factory_reset.h>
#include <ostra/system/front_panel.h>
#include <ostra/system/gpu.h>
#include <ostra/system/identity.h>
#include <ostra/system/logo.h>
#include <ostra/system/ntp.h>
#include <ostra/system/power_schedule.h>
#include <ostra/system/resource.h>
#include <ostra/system/services.h>
#include <ostra/system/switches.h>
#include <ostra/system/task_status.h>
#include <ostra/system/thermal.h>
#include <ostra/system/time_zone.h>
#include <ostra/system/update.h>
#include <ostra/system/ups.h>
#include <ostra/system/web_access.h>
#include <ostra/system/zone_file.h>
