#pragma once

/* The user web server: its settings in section "ZWEB" of the main configuration, and its control. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** The user web server's settings at once. Its defaults are not those of the single getters. */
typedef struct ZWEB_CONFIG {
    int Enable;
    int Port;
    int SSL_Port;
    int Enable_SSL;
    int Enable_WebDAV;
    int Enable_WebDAV_Dedicated;
    int Enable_User_Permission;
    int Clients;
    int MaxClients;
    int MinClients;
    int WebDAV_Port;
    int WebDAV_SSL_Port;
    int WebAccessPort; /**< of the administration pages */
    int ExtPort;
    int ExtSSLPort;
    int IframeEnable;
    int ForceSSL;
    int WebDAV_Port_Enable;
    int WebDAV_SSL_Port_Enable;
    int HTTPCompress;
    int XContentType;
    int SSLHighCipherEnable;
    int CSPEnable;
    char SSLProtocol[5];
    char MaxSSLProtocol[5];
} ZWEB_CONFIG;

/** Fills the record. Returns 1, or -1 when the main configuration cannot be read. */
int Get_Zweb_Config(ZWEB_CONFIG *config);

/** 1 when the server is switched on, else 0. */
int Is_Zweb_Enabled(void);
/** The port, 80 when unset. */
int Get_Zweb_Port(void);
/** 1 unless TLS is switched off, else 0. */
int Is_Zweb_SSL_Enabled(void);
/** The TLS port, 8081 when unset. */
int Get_Zweb_SSL_Port(void);
/** The ports as seen from outside a router: the stored ones when set, else the server's own. */
int Get_Zweb_Port_Ext(void);
int Get_Zweb_SSL_Port_Ext(void);
/** Store the port as seen from outside. Return 0, -1 above 65535, or -EIO. */
int Set_Zweb_Port_Ext(unsigned int port);
int Set_Zweb_SSL_Port_Ext(unsigned int port);

/** Switches the server and reloads it. Returns 0, -1 when the web share's folder is unusable, or -EIO. */
int Enable_Zweb(int enable);
/**
 * Switches the server, sets its port and run-as account, and restarts it, even when this fails.
 * Returns 0, -1 when the web share's folder is unusable, or -EIO.
 */
int Restart_Zweb(int enable, int port);
/**
 * The same, but only reloads a server that is already on; a port outside 1 to 65535 is left as it is.
 * Returns the init script's raw wait status, -1 when the folder is unusable or a server that is off is
 * switched off, or -EIO.
 */
int Restart_Zweb_Graceful(int enable, int port);
/** Switches TLS and, for a port from 1 to 65535, moves it there; takes effect on the next restart.
 *  Returns 0 or -EIO. */
int Enable_Zweb_SSL(int enable, int port);
/** Shows or hides the server's icon on the start page. Returns 0, or -EIO. */
int Enabled_ZWeb_LOGO(int show);

OSTRA_END_DECLS
