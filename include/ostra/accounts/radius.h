#pragma once

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** A network device that may ask the RADIUS server; also a node of the client list. */
typedef struct RADIUS_CLIENT {
    char name[33]; /**< its section, "Client" and a digit; another name makes a new client */
    char secret[33];
    char shortname[33];
    char IP[65];
    int mask; /**< bits, default 32 */
    int enable;
    struct RADIUS_CLIENT *next;
} RADIUS_CLIENT;

/** Authentication sources, as bits of the type. */
#define RADIUS_AUTH_USERS 1
#define RADIUS_AUTH_LOCAL 2
#define RADIUS_AUTH_LDAP 4
#define RADIUS_AUTH_AD 8

/** 1 when the RADIUS server is on, else 0. */
int Is_Radius_Enable(void);
/** Switches the server and returns the status of its service script, or -2002 when the switch cannot be
    written. */
int Enable_Radius(int on);
/** Reload or restart the server; return the status of its service script. */
int Reload_Radius(void);
int Restart_Radius(void);
/** The sources that authenticate: the stored type, with the unit's own accounts when they are allowed. */
int Get_Radius_Auth_Type(void);
/** Returns 0, or -2002 when the type cannot be written. */
int Set_Radius_Auth_Type(int type);
/** The sources that can be offered: users and local accounts, the directory when the LDAP client is on and
   the domain when the unit is a domain member (3, 7, 11 or 15). */
int Get_Radius_Allow_Auth_Type(void);
/** The authentication port (default 1812). The setter returns 0, or -2002. */
int Get_Radius_Auth_Port(void);
int Set_Radius_Auth_Port(int port);
/** Allows the unit's own accounts, and makes the type users and local accounts (on) or users alone (off).
    Returns 0, or -2002. */
int Enable_Radius_Allow_SystemUser(int on);
int Is_Radius_Allow_SystemUser(void);

/** The clients, for `Free_Radius_Client`, with their number in `count`; NULL when there are none or the
    settings cannot be read. */
RADIUS_CLIENT *Read_Radius_Client(int *count);
void Free_Radius_Client(RADIUS_CLIENT *list);
/** Removes the client of that section. Returns the platform's result, or -2004 when there is no such
    client. */
int Remove_Radius_Client(const char *section);
/** Stores a client, naming a new one in `client`. Returns 0; -2001 when the settings cannot be made; -2011
    for a secret not of 8 to 32 letters or digits or a short name not of 1 to 32; -2012 when the server's
    check refuses it, its address holds a character that the clients file cannot hold or it repeats another
    client's address and mask; -2003 when all ten names are taken; -2002 when a setting cannot be written. */
int Set_Radius_Client(RADIUS_CLIENT *client);
/** Checks the clients with `client` among them against the server's own check, and leaves the clients file
    as it was. Returns the check's raw status (0 when valid), -2012 for a repeated address or a text that the
    file cannot hold, -2001 when the file cannot be written. */
int Test_Radius_Client_Conf(const RADIUS_CLIENT *client);
/** Copies the check's complaint about a client into `buf`. Returns 0, or -1 when there is none. */
int Get_Radius_Error_log(char *buf, int size);
/** The folder of the RADIUS package, for the caller to free; NULL when it is unknown. */
char *Get_RadiusZPKG_Install_Path(void);
/** Points the package's LDAP module at the directory. Returns 0, or -2001 when the module is missing. */
int Set_Radius_LDAP(void);
/** Writes the server's clients, users, site and module files. Returns 0; -2001 when a file cannot be
    written or there is no user list; -2005 when memory ran out. */
int Init_Radius_Conf(void);

OSTRA_END_DECLS
