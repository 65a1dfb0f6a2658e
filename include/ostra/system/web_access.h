#pragma once

/* The administration web interface: who may reach it, on which ports, and how a request arrived. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

enum { WEB_ACCESS_WAN = 1, WEB_ACCESS_LAN = 2 };

/** Allows or forbids access from the WAN (1) or LAN (2); non-zero when stored, 0 when not, else -ENETDOWN. */
int Set_Web_Access(int which, int on);
/** 1 when access from the WAN (1) or LAN (2) is allowed, else 0; -ENETDOWN for another `which`. */
int Get_Web_Access(int which);
/** Restarts the administration web server; the raw wait status of its script. */
int Web_Server_Restart(void);

/**
 * Moves the plain interface to `port` and has the TLS tunnel and the redirect page follow. Returns non-zero
 * when the port was stored, 0 when not, whatever the later steps did.
 */
int Set_Web_Access_Port(int port);
/** The plain and the TLS port of the interface. */
int Get_Web_Access_Port(void);
int Get_Web_Access_SSL_Port(void);

/** Stores the port that a router forwards to the plain or TLS port; 0, -1 when out of range, or -EIO. */
int Set_Web_Access_Port_Ext(int port);
int Set_Web_Access_SSL_Port_Ext(int port);
/** The forwarded port, or the port itself when none is stored. */
int Get_Web_Access_Port_Ext(void);
int Get_Web_Access_SSL_Port_Ext(void);

enum {
    SERVICE_PORT_WEB = 0,
    SERVICE_PORT_WEB_SSL = 1,
    SERVICE_PORT_ZWEB = 5,
    SERVICE_PORT_ZWEB_SSL = 6,
};
/** The external-port setter and getter of the service that `selector` names; -1 for another selector. */
int Set_Service_External_Port(int selector, int port);
int Get_Service_External_Port(int selector);

/** 1 when the interface may be reached over TLS, else 0. */
int Is_Web_Access_SSL_Enabled(void);

/** Stores the routing-table type, 1 default, 2 static, 3 dynamic; the writer's result, 0 for another type. */
int Set_Routing_Table_Type(int type);
/** 1, 2 or 3 as above, 0 when none is stored. */
int Get_Routing_Table_Type(void);

/** Clears the front panel's password; 0 or -EIO. */
int System_Reset_Lcd_Pwd(void);

/** 1 when the flag file exists, else 0. */
int Is_Service_File_Flag_Enabled(const char *path);
int Is_Stunnel_File_Flag_Enabled(void);
int Is_WEB_Force_SSL_File_Flag_Enabled(void);

/** Stops forcing plain requests over to TLS; 0 or -EIO. */
int System_Reset_Force_SSL(void);
/** Forces plain requests over to TLS, or stops it; 1, or 0 when the switch could not be stored. */
int Enable_System_WEB_Force_SSL(int on);

/** 1 when the request that a CGI program serves reached the front proxy over TLS, else 0. */
int is_https(void);

/** The domains of the cloud relay service, ended by NULL. */
extern const char *const skyrelay_domains[];
/** The index of the relay domain that `host` ends with, in any case; -1 when none. */
int Idx_SkyRelayHost(const char *host);

OSTRA_END_DECLS
