#pragma once

/* Multimedia and add-on applications. */

#include <ostra/apps/app_switch.h>
