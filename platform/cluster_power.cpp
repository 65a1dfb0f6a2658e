#include <ostra/platform/cluster.h>

#include "platform/facts.h"

using namespace ostra::platform;

int HA_Before_Poweroff(int reboot) { return HA_Is_Enabled() ? journal(__func__, {reboot ? 1 : 0}) : -1; }

int DRBD_Update_Resource_File(int flags) { return journal(__func__, {flags}); }
