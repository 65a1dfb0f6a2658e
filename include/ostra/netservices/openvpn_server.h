#pragma once

/*
 * The OpenVPN server: its settings in section [OPENVPN] of "/etc/config/vpn.conf", the service switch, the
 * server configuration "/etc/openvpn/server.conf", and the bundle "/tmp/openvpn.zip" (client configuration,
 * read-me and CA certificate) that users download. Results of the VPN family are in
 * <ostra/netservices/vpn_users.h>.
 */

#include <ostra/decls.h>
#include <stdint.h>

OSTRA_BEGIN_DECLS

/** OpenVPN settings: the server's, or those of an OpenVPN client profile. */
typedef struct OPENVPN_CONFIG {
    int Enable;
    char Client_IP1[32]; /**< the server's client pool */
    char Client_IP2[32];
    char Proto_Type[4]; /**< "udp" or "tcp" */
    int Port;
    int Max_Client;
    int Encryption; /**< 0 none, 1 AES-128, 2 AES-256 */
    int Redirect_Gateway;
    char reserved1[8];
    int Broadcast;
    int Compress;
    int Enable_Manual_DNS;
    char Manual_DNS[32];
    int Management_Port; /**< 0 for the default, 7505 */
    int Status;          /**< client: 0 not connected, 1 connected, 2 connecting */
    int Index;           /**< client: the profile's number */
    int Gateway;
    int Allow_Connect;
    int Reconnect;
    int Debug;
    int64_t Time_Stamp;
    char Profile_File[65];
    char Name[65];
    char AccessCode[513]; /**< the client's password, as base64 text */
    char LocalIP[32];
    char reserved2[48];
    char VPN_GW[65];
    char Server_Address[254];
    char interface[65];
    char reserved3[1];
    int interface_lan;
    char Real_Address[128];
    char reserved4[1];
    char Country_Code[2]; /**< two characters, no terminator */
    char reserved5[1];
    int Last_Error;
    int Auth_User_Pass;
    char External_Config[4096]; /**< the path of an imported configuration file */
    char reserved6[4];
    int Custom_Mask;
    int Mask;
    int Imported;
    char Vendor[64];
    char reserved7[4];
} OPENVPN_CONFIG;

/** 1 when openvpn and the packet filter's program are installed, else 0. */
int Is_OPENVPN_Workable(void);
/** The server's switch: 1 or 0. */
int Is_OPENVPN_Enable(void);
/** Stores the switch and starts or stops the server: the init script's status, or -2102. */
int Enable_OPENVPN(int on);
/** The init script with "restart": its status. */
int Restart_OPENVPN(void);
/** Zeroes the record and fills the server's settings; the length of the interface read, or -1 for NULL. */
int Get_OPENVPN_Settings(OPENVPN_CONFIG *settings);
/** Stores the server's settings without applying them: 0, or -2102. */
int Set_OPENVPN_Settings(OPENVPN_CONFIG settings);
/** Writes "/etc/openvpn/server.conf": 0, or -2101 (also for a setting that cannot stand in it). */
int Init_OPENVPN_Conf(void);
/** Writes a client configuration to `path`: of the server (kind 1) or of client profile n: 0 or -2101. */
int Generate_OPENVPN_Client_Conf(int kind, int n, const char *path);
/** Writes the read-me of the bundle: 0 or -2101. */
int Generate_OPENVPN_Client_Readme(const char *path);
/** Builds "/tmp/openvpn.zip": -2101 when the configuration, the certificate or the archive could not be
 * made, else the read-me's result. */
int Generate_OPENVPN_Download_Arch(void);

OSTRA_END_DECLS
