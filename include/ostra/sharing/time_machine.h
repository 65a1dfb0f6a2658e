#pragma once

/* The backup target for Time Machine clients: its share, folder, account and switch. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Copy the share's name, or the backup account's, into `buf`. Return 0, or -1 when it is empty or there is
 * no buffer. */
int Get_Time_Machine_Display_Name(char *buf, int size);
int Get_Time_Machine_User(char *buf, int size);
/** Renames the share, ending the sharing under the old name. Returns 0, or -1 for a name not fit for a folder
 *  or a failed write. */
int Set_Time_Machine_Display_Name(const char *name);
/** 1 when the account does not exist yet, 0 when it does, -1 when its name cannot be read. */
int Is_First_Time_Use_Time_Machine(void);
/**
 * Stores the account's name, replacing the old account and making the new one when needed, and with
 * `set_password` sets its password. Returns 0, the SMB account's result, or -1.
 */
int Set_Time_Machine_User(const char *user, const char *password, int set_password);
/** The size limit, 0 when unset; -1 when it is empty or negative. */
int Get_Time_Machine_Capacity(void);
/** Stores the size limit. Returns 0, or -1 for a negative size, an unreadable account name or a failed write.
 */
int Set_Time_Machine_Capacity(int capacity);
/** The storage type: 1 when the share is the volume, 2 when the home folders carry the limit. */
int Get_Time_Machine_Storage_Type(void);
/** Stores the storage type. Returns 0, or -1 when the write failed. */
int Set_Time_Machine_Storage_Type(int type);
/** 1 when the backup target is switched on, else 0. */
int Is_Time_Machine_Enabled(void);
/** Switches the target on, with AFP, or off, which ends its share but keeps its folder. Returns 0, or -1 when
 *  the switch cannot be stored or the share's name cannot be read. */
int Enable_Time_Machine(int on);
/** The volume of the share, or -1. */
int Get_Time_Machine_Disk_Volume(void);
/** Puts the share and its backup folder on a volume, with the account and "admin" as its writers. Returns 0,
 *  or -1. */
int Set_Time_Machine_Disk_Volume(int volume);
/** Applies a whole settings form in order and restarts AFP and SMB. Returns 0, or -1 at the first step that
 *  fails. */
int Time_Machine_Apply(int enable, const char *name, const char *user, const char *password, int volume,
                       int capacity, int set_password, int storage_type);

OSTRA_END_DECLS
