#pragma once

/*
 * The board: its facts, its power-recovery and EuP state, the front-panel controller, the LEDs and the
 * attached enclosures. Calls that return an int give 0 on success and -1 on failure unless stated.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Turns the model name in `buffer` into the name shown to people, in place; 0, or -1 for no buffer. */
int HAL_MB_Get_Display_Name(char *buffer, int size);
/** 1 when the board can save energy with its network ports off (EuP), else 0. */
int HAL_MB_Is_EUP_Support(void);
/** 1 when the board can be told what to do when power comes back, else 0. */
int HAL_MB_Get_PR_Support(void);
/** 1 when the board has an HDMI output, else 0. */
int HAL_MB_Is_HDMI_Support(void);
/** The number of USB ports. */
int HAL_MB_Get_USB_Count(void);

/** What the board of `enclosure` does when power comes back: 0 stay off, 2 power on, 3 as before. */
int HM_Get_Power_Recovery_Mode(int enclosure, int *mode);
int HM_Set_Power_Recovery_Mode(int enclosure, int mode);
/** The EuP state, 1 on or 0 off; `state` is left alone when it was never set. */
int HM_Get_EUP_State(int enclosure, int *state);
int HM_Set_EUP_State(int enclosure, int on);

/** Makes the power LED blink (`on` 1) or stay lit (0). */
int GPIO_Enable_Power_LED_BLINK(int enclosure, int on);
/** Switches a status LED, such as 128, on (1) or off (0). */
int Set_Status_Led(int led, int on);

/** Sends a one-byte command, such as a beep or a light of the copy button, to the front-panel controller. */
int Pic_Send_Raw_Cmd(int code);
/** Sends a message with a value to the front-panel controller. */
int Pic_Send_Message(int message, int value);

/** Gives the attached storage enclosures the unit's new name. */
int SE_Sync_Hostname(const char *name);

/** The unit in which temperatures are shown: 2 Fahrenheit, 1 Celsius. */
int GetTemperatureType(void);
/** Degrees Fahrenheit, rounded down, of degrees Celsius. */
int CelsiusToFahrenheit(int celsius);
/** A drive's temperature in degrees Celsius, for a drive identifier (enclosure << 16 | port); -1 unknown. */
int GetTempatureCelsiusHD(int drive);

/** The texts of the results of drive self-tests, indexed by get_stsstr_idx(). */
extern const char *const sts_str[];
/** The entry of sts_str for a self-test status: 0 for an unknown one. */
int get_stsstr_idx(int status);

/** Asks the hardware daemon to do something, such as 3 start or 4 stop the disk-size check. */
int Util_Send_Message(int message, int first, int second, int third);

OSTRA_END_DECLS
