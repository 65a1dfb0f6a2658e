#pragma once

/* The DLNA media server, built into the firmware or shipped as one of two packages. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/**
 * Switches the server on or off in the registry section of its package ("TwonkyMediaDTCP" before
 * "TwonkyMedia"), or in the main configuration when neither is there; it does not restart it. Returns 0, or
 * -EIO when the switch cannot be stored.
 */
int Enable_TwonkyMedia(int on);
/** Restarts the server through its package's script or its init script; the raw wait status. */
int Restart_TwonkyMedia(void);

OSTRA_END_DECLS
