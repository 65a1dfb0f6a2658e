#pragma once

/* Time servers: the one the unit sets its clock from, and the unit's own. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 when the clock is set from a time server, else 0. */
int NTP_Is_Server_Used(void);
/** 1 when the unit serves time, else 0. */
int NTP_Is_Server_Enabled(void);

/** Copies the time server; 0, or -EINTR when none is set. */
int NTP_Get_Server_IP(char *buf, int size);
/** Copies further server `n`; returns the length copied, 0 when none is set. */
int NTP_Get_ServerN_IP(char *buf, int n, int size);
/** Stores the synchronisation interval; 1 when it is not 0, else 0. */
int NTP_Get_Interval(int *value);
/** Copy the interval as text and its unit; 1 when there is one, else 0. */
int NTP_Get_Interval_String(char *buf, int size);
int NTP_Get_Interval_Unit(char *buf, int size);

/** The setters return 1, or 0 when the value could not be written. */
int NTP_Set_Server_IP(const char *server);
int NTP_Set_ServerN_IP(const char *server, int n);
int NTP_Set_Use_Server(int on);
int NTP_Set_Enable_Server(int on);
int NTP_Set_Interval(int value);
int NTP_Set_Interval_Unit(const char *unit);

/** Starts the unit's time server without changing the switch; 0, or -1 when the script failed. */
int NTP_Enable_Server(void);
/** Stops the unit's time server and stores the switch off; 0, or -1 when the switch cannot be written. */
int NTP_Disable_Server(void);
/** Wakes the synchronisation daemon when it runs; 1. */
int NTP_Use_Server(void);
/** 0 when the server answers a query, -1 when it does not or the text is no server name. */
int NTP_Test_Server(const char *server);
/**
 * Sets the clock from the server, then writes the hardware clock in any case; 0, or -1 when the clock was
 * not set or the text is no server name.
 */
int NTP_Update_Now(const char *server);

OSTRA_END_DECLS
