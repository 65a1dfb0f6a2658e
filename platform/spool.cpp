/*
 * Tells whether the spool partition is ready, with true as fallback.
 */
#include <ostra/platform/spool.h>

#include "platform/facts.h"

using namespace ostra::platform;

int Is_Spool_Partition_Ready() { return flag_fact("Printers", "Spool Ready", true); }
