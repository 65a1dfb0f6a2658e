#pragma once

/* The logical links file: ports grouped into numbered links, and the links' addressing. */

#include <ostra/network/interfaces.h>

OSTRA_BEGIN_DECLS

/** The numbers of links and of physical ports; 0 when not set. */
int NLK_Get_Link_Cnt(void);
int NLK_Get_Nic_Cnt(void);
/** The number of member ports of link `n`; 0 when not set. */
int NLK_Get_Link_Nic_Cnt(int n);
/** The display name of a link section into `name` (32 bytes); -1 when it has none, else 0. */
int NLK_Get_Link_Name(const char *section, char *name);
/** The port numbers of link `n`, for the caller to free; NULL when it has none. */
int *NLK_Get_Link_Assigned_NIC(int n);
/** The number of ports in no listed link. */
int NLK_Get_Available_NIC_cnt(void);
/** Those port numbers in increasing order, for the caller to free; NULL when memory runs out. */
int *NLK_Get_Available_NIC(void);
/** The number of the first listed link of that name; -1 when there is none. */
int NLK_Get_Link_Num(const char *name);
/** The smallest link number from 1 up that no listed link uses. */
int NIC_Get_New_Link_Num(void);
/** The list of links in use into `list` (256 bytes); returns 0. */
int NIC_Get_Default_Link(char *list);
/** Stores the list of links in use; 0, or -1 when the write fails. */
int NIC_Set_Default_Link(const char *list);
/** The switch speed into `speed` (80 bytes); returns 0. */
int NIC_Get_Switch_Speed(char *speed);
/** Stores the switch speed; 0, or -1 when the write fails. */
int NIC_Set_Switch_Speed(const char *speed);
/** The NIC_BONDING_TYPE of the links; 0 when not set. */
int NIC_Get_Bonding_Type_NetLinks(void);
/** Stores the bonding type of the links; 0, or -1 when the write fails. */
int NIC_Set_Bonding_Type_NetLinks(int code);
/** 1 when bonding is always on, else 0. */
int NIC_Is_Bonding_Support_Netlinks(void);
/** The addressing of link `n`; `dev` and `dstaddr` are left alone. Returns 0. */
int NIC_Get_Info_From_NetLinks(NIC_INFO *info, int n);
/**
 * Stores the addressing of link `n` with the derived broadcast (also written back into the record).
 * 1 when the setting changed, 0 when not, -1 when a write failed.
 */
int NIC_Set_Info_To_NetLinks(NIC_INFO *info, int n);

OSTRA_END_DECLS
