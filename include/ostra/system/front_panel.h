#pragma once

/*
 * The front panel and the system daemon that draws it, the message engine that carries small addressed
 * messages between processes, the hardware monitor, a semaphore for callers that need one, and the
 * administration switches kept beside the panel.
 */

#include <ostra/decls.h>
#include <stdint.h>

OSTRA_BEGIN_DECLS

/** A message of the message engine, as the device takes it. */
typedef struct MSGENG_MESSAGE {
    char target[16]; /**< the receiving process; empty for the engine itself */
    int32_t message;
    int32_t reserved1;
    int64_t wparam;
    int64_t lparam;
    char text[257];
    char reserved2[7];
} MSGENG_MESSAGE;

/** Makes the front-panel daemon redraw. Both return 0. */
int Update_LCD_Display(void);
int Update_System_Display(void);

/**
 * Shows the lines that are not NULL. When the daemon is not running, it is started to show them and its exit
 * status is returned; else they are sent to it, with the result of SendMultipleMessage.
 */
int Show_LCD_Message(const char *lines[], int count);
/** Hide the panel message, or go back to the main display; the result of SendMessage. */
int Hide_LCD_Message(void);
int Switch_LCD_Main_Display(void);
/** Reports a hardware error of kind 0, or of kind 1 with a text; the result of the send, 0 for other kinds.
 */
int Set_Hardware_Error(int kind, int on, int code, const char *text);

/** Opens the engine unless it is open; the descriptor, negative when it cannot be opened. */
int Open_Message_Engine(void);
void Close_Message_Engine(void);
/**
 * Receives the next message. Returns 0 when the engine was open, the descriptor when it was opened for this
 * call, and -1 when receiving failed or the engine could not be opened.
 */
int GetMessage(MSGENG_MESSAGE *message);
/**
 * Sends a message; `target` and `text` may be NULL. Returns as GetMessage does, and -1 without sending for a
 * target of more than 15 characters or a text of more than 256.
 */
int SendMessageEx(const char *target, int message, long wparam, long lparam, const char *text);
int SendMessage(const char *target, int message, long wparam, long lparam);
/**
 * Sends each text that is not NULL, with its index as lparam, until a send fails. Returns the last send's
 * result, 0 when nothing was sent, or -1 for a NULL array.
 */
int SendMultipleMessage(const char *target, int message, long wparam, int count, const char *texts[]);
/** Ask the engine to start or stop a timer; as SendMessage. */
int SetTimer(int id, int interval);
int KillTimer(int id);

/** Requests of the hardware monitor. Each returns the driver's result, or the negative result of the open. */
int Get_Network_Connection_Status(int value);
int Get_CPU_Info(void *info84);
int Get_HD_Power_Saving_Mode(void *mode2);
/** Switches wake-on-LAN on or off. */
int Enable_WOL(int on);

/** The semaphore of key 3210. These return 1 on success, else 0. */
int creat_sem(void);
int set_semvalue(void);
/** 0, or non-zero when the semaphore could not be removed. */
int del_semvalue(void);
/** Take and give back the semaphore; a holder that dies gives it back. */
int semaphore_p(void);
int semaphore_v(void);

/** The switches return 1 or 0; their setters return 1 when the setting was written, else 0. */
int Get_Admin_Configured_Status(void);
int Set_Admin_Configured_Status(int on);
int Get_Admin_Password_Changed(void);
int Set_Admin_Password_Changed(int on);
int Is_Reset_Password_Switch_Enabled(void);
int Enable_Reset_Password_Switch(int on);
int Is_LCD_Panel_Setting_Control_Enabled(void);
/** Also tells the front-panel daemon when the message engine opens. */
int Enable_LCD_Panel_Setting_Control(int on);

/** 0 when private home folders are off; else 1 with their root in the buffer. */
int Get_Private_Home_Root_Path(char *buffer, int size);
/** A NULL or empty path switches private home folders off. Returns 1 when written, else 0. */
int Set_Private_Home_Root_Path(const char *path);

/* More switches, which return and are set as those above: stopping the network services, disk standby,
 * the disks' write cache, applying settings after boot and the autorun script. */
int is_netstop_enabled(void);
int set_netstop_enable(int on);
int IsStandbyEnable(void);
/** The disk standby timeout in minutes. */
int GetStandbyTimeout(void);
/**
 * Has hdparm spin the disk down after `minutes`. Returns hdparm's exit status, or -1 for a missing device or
 * one that hdparm would take for an option.
 */
int SetStandbyTimeout(const char *device, int minutes);
int Is_Enable_Write_Cache(void);
int Enable_Write_Cache(int on);
int Is_Setting_After_Boot(void);
int Set_Setting_After_Boot(int on);
int Is_Autorun_Enabled(void);
int Enable_Autorun(int on);

/** Restarts the disk-size check unless `interval` is negative, and returns 0. The sizes are not passed on. */
int Enable_Check_HD_Size(int interval, int size);
/** Stops the disk-size check; the platform's result. */
int Disable_Check_HD_Size(void);
/** The unit has no speaker to set: this does nothing. */
void Set_Speaker(int on);

OSTRA_END_DECLS
