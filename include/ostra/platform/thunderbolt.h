#pragma once

/* The Thunderbolt hardware: its ports, their interfaces and what is attached to them. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 when the unit has Thunderbolt networking, else 0. */
int HAL_MB_Is_TBT_Support(void);
/** The number of Thunderbolt ports. */
int HAL_MB_Get_TBT_Port_Count(void);
/** Copies the interface name of a port; 0, or -1 for a port that the unit does not have. */
int TBT_Get_TBTnet_C_Name_by_Index(int port, char *buf, int size);
/** Stores the port of an interface; 0, or -1 when no port has that name. */
int TBT_Get_TBTnet_C_Index_by_Name(const char *name, int *port);
/** Non-zero when the platform's own Thunderbolt network configuration is on. */
int tbtnet_config_enable(void);
/** Stores the Thunderbolt generation of a port's interface; 0, or -1 when it is not known. */
int tbtnet_get_generation_by_ifname(const char *name, int *generation);
/** The version of the controller of a port's interface, or -1. */
int HAL_MB_TBT_Port_Get_HBA_Version(const char *name);
/** Copies the firmware version of a port's interface; 0, or -1. */
int HAL_MB_TBT_Port_Get_NVM_Version(const char *name, char *buf, int size);
/** Copies the name under which the unit shows a port's interface; 0, or -1. */
int HAL_MB_TBT_Port_Rename(const char *name, char *out, int size);
/** 1 or 2 for the two kinds of expansion enclosure attached to a port, else 0. */
int SE_Is_Port_Attach_JBOD_ZTA(int port);
/** A positive code for the third kind of enclosure attached to a port, else 0. */
int SE_Is_Port_Attach_KJ_JBOD(int port);

OSTRA_END_DECLS
