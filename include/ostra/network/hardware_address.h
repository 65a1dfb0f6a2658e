#pragma once

/* The recorded and virtual MAC addresses of the WAN and LAN slots. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** The recorded MAC of a slot, taken from the hardware (and recorded) when missing; -1 when `size` < 18. */
int NIC_Get_Default_HWADDR(char *mac, int size, int selector);
/** Makes sure that the slot's MAC is recorded; returns 0. */
int NIC_Set_HWADDR(int selector);
/** Stores the virtual MAC of the WAN (1, 10) or Interface1 (2) slot; -1 for an invalid MAC or failed write.
 */
int NIC_Set_VHWADDR(const char *mac, int selector);
/** The virtual MAC of the WAN (1) or Interface1 (2) slot; other selectors leave `mac` alone. 0, or -1. */
int NIC_Get_VHWADDR(char *mac, int size, int selector);
/** Switches the virtual MAC of the WAN (1) or Interface1 (others) slot; 0, or -1 when the write fails. */
int NIC_Enable_VHWADDR(int on, int selector);
/** 1 when the virtual MAC of the WAN (1) or Interface1 (others) slot is on, else 0. */
int NIC_Is_VHWADDR_Enabled(int selector);
/** The value of byte `n` (1 to 6) of a MAC text; 0 when there is none. */
int NIC_Parse_HWADDR(const char *mac, int n);
/** The value of a two-digit hexadecimal field; 0 for a shorter one. */
int str_to_dec(const char *field);

OSTRA_END_DECLS
