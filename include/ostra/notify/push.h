#pragma once

/*
 * Push notifications to the mobile devices paired with the unit, through the cloud service's libraries
 * (libskr.so, libzcloud.so) and /usr/local/bin/zcloud_system_push_notification_tool. Each administrator
 * switches them in /etc/config/push_notify_user.conf.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** "PUSH_FW_UPDATE" of section "Push Notification" (default 1); the setter returns 0, or -1. */
int Get_Push_Notification_FW_Update(void);
int Set_Push_Notification_FW_Update(int on);
/** "Level" (default 0). Note the setter's result: non-zero on success, 0 on failure. */
int Get_Push_Notification_Level(void);
int Set_Push_Notification_Level(int level);

/** 1 unless the user's "Enabled" is "FALSE", else 0. */
int Get_Push_Notification_Enabled(const char *user);
/** Switches `count` users, an array of 33-byte names; `count`, or -1 when a name or a write fails. */
int Set_Push_Notification_Enabled_User(const char *users, int count, int enable);
/** Whether new devices of a user are notified: 0 when "FALSE", else 1. The setter returns 0, or -1. */
int Set_Device_Default_Enabled_By_User(const char *user, int enable);
int Get_Device_Default_Enabled_By_User(const char *user);

/** Notifies the devices of every switched-on administrator; 0, or -1 (also for an empty message). */
int Send_Push_Notification(const char *message, int level);
/**
 * Runs the tool for `count` pairing ids (65-byte slots), all devices without any, and waits for it; its
 * own failure is not reported. 0 (also for an empty message, which sends nothing), or -1 when it could
 * not be run.
 */
int Send_Push_Notification_By_Pair_Ids(const char *ids, int count, const char *message, int level);
/** Sends the test text naming the model, at level 1; 0, or -1. */
int Send_Push_Notification_Test_Msg_By_Ids(const char *ids, int count);
int Send_Push_Notification_Test_Custom_Msg_By_Ids(const char *ids, int count, const char *message, int level);

/** Identifiers of the cloud service, read from its tools; 0, or -1 when the tool could not be run. */
int Get_Push_Notification_Browser_Notification_Url(char *buffer, int size);
int Get_Push_Notification_Auth_Token(char *buffer, int size);
int Get_Push_Notification_Source_Id(char *buffer, int size);
/** "DEVICE ID" of /etc/config/zid.conf, empty when it is not set; 0, or -1 without a buffer. */
int Get_Push_Notification_Source_Device_Id(char *buffer, int size);
/** The app id of a receiver device; 0, or -1 when none was read. */
int Get_Push_Notification_Receiver_App_Id(int type, const char *device, char *buffer, int size);

OSTRA_END_DECLS
