#pragma once

/* The main board and its power: what it can do, and the switches that act on it. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Turns a model name in `buffer` into the name shown to people, in place; 0, or -1. */
int HAL_MB_Get_Display_Name(char *buffer, int size);
/** 1 when the board can save energy while it is off, else 0. */
int HAL_MB_Is_EUP_Support(void);
/** 1 when the board can choose what to do after a power loss, else 0. */
int HAL_MB_Get_PR_Support(void);

/** The power-recovery mode of an enclosure (0 the unit): 0 stay off, 2 come on, 3 the last state. 0 or -1. */
int HM_Get_Power_Recovery_Mode(int enclosure, int *mode);
int HM_Set_Power_Recovery_Mode(int enclosure, int mode);
/** Energy saving while off, 1 or 0; each returns 0, or -1. */
int HM_Get_EUP_State(int enclosure, int *state);
int HM_Set_EUP_State(int enclosure, int on);

/** Makes the power LED of an enclosure blink (1) or stay lit (0); 0 or -1. */
int GPIO_Enable_Power_LED_BLINK(int enclosure, int on);

/** Gives the attached storage enclosures the unit's name; 0 or -1. */
int SE_Sync_Hostname(const char *name);

/** 1 (or another non-zero value) while a firmware update runs, else 0. */
int Is_System_Update_Locked(void);

/** 1 when the output of service scripts goes to the service log, else 0. */
int LM_Is_Enabled(void);
/** Runs a service script's command line with its output kept in the service log; its raw wait status. */
int LM_Service_Redirect_Output(const char *command);

OSTRA_END_DECLS
