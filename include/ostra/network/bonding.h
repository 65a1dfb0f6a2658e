#pragma once

/* The first bond: its mode, speed and addressing, the LAN mode, and the live state of its members. */

#include <ostra/network/interfaces.h>

OSTRA_BEGIN_DECLS

/** LAN mode codes of NIC_Get_Lan_Mode. */
enum { NIC_LAN_MODE_STANDALONE = 0, NIC_LAN_MODE_LOAD_BALANCE = 1, NIC_LAN_MODE_FAIL_OVER = 2 };

/** The Linux bonding mode of bond0, 0 to 6; 1 when it is not set. */
int NIC_Get_Bonding_Mode(void);
/** Stores the Linux bonding mode of bond0; 0, or -1 when the write fails. */
int NIC_Set_Bonding_Mode(int mode);
/** 0 while bonding is off; else 2 (fail over) for bonding mode 1 and 1 (load balance) for any other. */
int NIC_Get_Lan_Mode(void);
/** 0 while bonding is off or its mode is not 0 to 6; else the NIC_BONDING_TYPE 10 plus the mode. */
int NIC_Get_Lan_Mode_Ex(void);
/**
 * Mode 0 switches bonding off; any other switches it on with the Linux mode that the code stands for
 * (1 and 14 give 4, 2 and 11 give 1, 10, 12, 13, 15 and 16 their own, others 0). 0, or -1 when a write fails.
 */
int NIC_Set_Lan_Mode(int mode);
/** The code of how the ports are grouped into bonds; 0 when it is not set. */
int NIC_Get_Bonding_NICs(void);
/** Stores that code; 0, or -1 when the write fails. */
int NIC_Set_Bonding_NICs(int code);
/** The configured speed of bond0 ("auto" when not set) into `speed`, which holds 80 bytes; returns 0. */
int NIC_Get_Bonding_Speed(char *speed);
/** Stores the speed of bond0; 0, or -1 when the write fails. */
int NIC_Set_Bonding_Speed(const char *speed);
/** The configured speed of a device ("auto" when not set) into `speed`, which holds 80 bytes; returns 0. */
int NIC_Get_Lan_Speed(const char *dev, char *speed);
/** Stores the speed of a device; 0, or -1 when the write fails. */
int NIC_Set_Lan_Speed(const char *dev, const char *speed);
/**
 * Stores the addressing of the record as bond0's, with the derived broadcast (also written back into the
 * record). 0, or -1 at the first failed write.
 */
int NIC_Set_Bonding_to_Ostra(NIC_INFO *info);
/** Which of eth0 (1) and eth1 (2) have link in bond0; 0 to 3, 0 when the bond's state cannot be read. */
int NIC_Get_Bonding_Slave_Status(void);
/** The current speed of bond0 in Mb/s as a member with link reports it: 1000, 100, or 0. */
int NIC_Get_Bonding_Now_Speed(void);

OSTRA_END_DECLS
