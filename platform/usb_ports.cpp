/*
 * Reports the number of USB ports, with 2 as fallback.
 */
#include <ostra/platform/hardware.h>

#include "platform/facts.h"

using namespace ostra::platform;

int HAL_MB_Get_USB_Count() { return number_fact("Board", "USB Ports", 2); }
