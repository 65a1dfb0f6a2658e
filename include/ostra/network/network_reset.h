#pragma once

/* Restarting the network, resetting it to defaults, and the interface snapshot files. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Restarts the network stack (through the network manager when it is in charge); returns 0. */
int NIC_Restart(void);
/** Resets every network setting to its default and, with `restart`, restarts; the last command's status. */
int NIC_Reset(int restart);
/** Writes /tmp/nic.dev and /tmp/nic0N.tmp for the configured interfaces; 0, or -1 when a file failed. */
int NIC_Gen_Ifinfo(void);
/** Writes the snapshot of one interface into `path`; 0, or -1 when it cannot be written. */
int nic_write_tmp(const char *path, int selector);

OSTRA_END_DECLS
