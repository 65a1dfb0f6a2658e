#pragma once

/* The partition that holds the print spool. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 when the spool partition is mounted and ready, else 0. */
int Is_Spool_Partition_Ready(void);

OSTRA_END_DECLS
