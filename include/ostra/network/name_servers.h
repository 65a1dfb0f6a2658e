#pragma once

/* The unit's name servers and WINS server, and the resolver file. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** The single name server setting; -1 when it does not fit `size`, else 0. */
int NIC_Get_DNS(char *dns, int size);
/**
 * Stores the single name server and regenerates the resolver file; 0, or -1 for a server text with a blank
 * or line break (nothing is written) or a failed write.
 */
int NIC_Set_DNS(const char *dns);
/**
 * Fills up to `max` (and at most two) name servers into consecutive slots of `size` bytes, "0.0.0.0"
 * included, and returns their count: in the router layout the single server only. -1 for bad arguments or
 * a server that does not fit its slot.
 */
int NIC_Get_DNS_Ex(char *servers, int size, int max);
/** Stores name server 1 or 2; 0, or -1 for another index, a text with white space or a failed write. */
int NIC_Set_DNS_Ex(int index, const char *dns);
/**
 * Stores a name server of the DHCP server (the single one in the router layout); 0, or -1 like
 * `NIC_Set_DNS_Ex`.
 */
int NIC_Set_DNS_DHCP(int index, const char *dns);
/**
 * Writes the name servers into /etc/resolv.conf: replacing it for a static WAN, appending to it otherwise.
 * 0, or -1 when the file cannot be written.
 */
int NIC_Create_Resolv(void);
/** The first name server in force, else the configured one; -1 when `size` is below 16, else 0. */
int NIC_Get_Resolv(char *dns, int size);
/** The first two IPv4 name servers in force ("0.0.0.0" for none); -1 when a size is below 16, else 0. */
int NIC_Get_Resolv2(char *dns1, int size1, char *dns2, int size2);
/** 1 when address translation is available, else 0. */
int NIC_Is_Support_NAT(void);
/** 1 in the router layout (two interfaces, no bonding, address translation), else 0. */
int NIC_Is_Support_Router(void);
/** The WINS server; -1 when it does not fit `size`, else 0. */
int NIC_Get_WINS(char *wins, int size);
/**
 * Stores the WINS server and hands it to the SMB configuration while WINS is enabled ("0.0.0.0" is first
 * emptied in the caller's buffer). 0, or -1 when the write fails.
 */
int NIC_Set_WINS(char *wins);
/** 1 when the WINS client is switched on, else 0. */
int NIC_Is_WINS_Enabled(void);
/** Switches the WINS client; 0, or -1 when the write fails. */
int NIC_Enable_WINS(int on);
/** Makes the unit a WINS server or not; non-zero when both settings were written, else 0. */
int NIC_Set_WINS_Support(int on);
/** 1 when the unit is a WINS server, else 0. */
int NIC_Get_WINS_Support(void);
/** 1 when the unit's DHCP server is switched on, else 0. */
int NIC_Is_DHCP_Server_Enabled(void);

OSTRA_END_DECLS
