#pragma once

/* Returning the unit to its factory state, in parts or as a whole. */

#include <ostra/decls.h>
#include <ostra/platform/shares.h>

OSTRA_BEGIN_DECLS

/**
 * Resets the administrator's password to the digits of the first interface's MAC address, and ends the
 * account's two-step verification and login tokens. Returns the exit status of the password tool, or, when
 * that succeeded, the result of changing the SMB password.
 */
int System_Reset_Admin(void);
/** Removes every share and makes the one of `share`, open to everyone; 0, or the first failing result. */
int System_Reset_Network_Share(const NAS_SHARE_INFO *share);
/** Returns the network settings to their defaults; 0. */
int System_Reset_Network(int how);
/** Stops the DHCP server; the raw wait status of its script. */
int System_Stop_Service(void);
/** Returns the hardware switches to their defaults; 0 or -EIO. */
int System_Reset_Hardware(void);
/** Returns the time zone to Greenwich and rewrites the clock; 0. */
int System_Reset_System(void);
/** Returns the account files to the factory ones; 0. */
int System_Reset_User_Group(void);
/** Restarts the TLS tunnel; the raw wait status of its script. */
int __Restart_Stunnel(void);
/** Puts the saved certificate in place; 0 when there was one, -1 when not. */
int __Restore_Cert_File(void);
/** Returns the whole unit to its factory state, keeping only whether it was configured; 0. */
int System_Reset_All(void);

OSTRA_END_DECLS
