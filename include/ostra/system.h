#pragma once

/* System administration and hardware. */

#include <ostra/system/app_hook.h>
#include <ostra/system/factory_reset.h>
#include <ostra/system/identity.h>
#include <ostra/system/resource.h>
#include <ostra/system/services.h>
#include <ostra/system/switches.h>
#include <ostra/system/web_access.h>
