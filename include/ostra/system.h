#pragma once

/* System administration and hardware. */

#include <ostra/system/app_hook.h>
