#pragma once

/* The unit's outgoing proxy. Nothing is applied here: other programs read the settings. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Store the proxy switch or its authentication switch as the number given; 1 when stored, else 0. */
int Set_Proxy_Toggle(int on);
int Set_Proxy_Auth_Toggle(int on);
/** The stored switches, 0 when they are not stored. */
int Get_Proxy_Toggle(void);
int Get_Proxy_Auth_Toggle(void);

/** Store the server, the user name or the password (encoded); -1 for NULL, else non-zero when stored and 0
 * when not. */
int Set_Proxy_Server(const char *text);
int Set_Proxy_Username(const char *text);
int Set_Proxy_Password(const char *text);
/** Copy the value, empty when it is not stored and cut to fit `buf`, and return the length copied; -1 for
 * NULL. */
int Get_Proxy_Server(char *buf, int size);
int Get_Proxy_Username(char *buf, int size);
int Get_Proxy_Password(char *buf, int size);

/** Stores all five settings; -1 when a text is NULL (nothing is written), non-zero when every one was
 * stored, else 0. */
int Set_Proxy_Setting(int on, const char *server, int auth_on, const char *username, const char *password);

OSTRA_END_DECLS
