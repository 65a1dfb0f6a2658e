#include <ostra/platform/snapshots.h>

#include "platform/facts.h"

using namespace ostra::platform;

int Snapshot_Add_FBLUN(int logical_volume, int lun) { return journal(__func__, {logical_volume, lun}); }

int Snapshot_Delete_FBLUN(int logical_volume, int lun) { return journal(__func__, {logical_volume, lun}); }
