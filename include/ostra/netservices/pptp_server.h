#pragma once

/*
 * The PPTP server: its settings in section [PPTP] of "/etc/config/vpn.conf", the service switch, the
 * network interface that VPN traffic uses ([VPN]), and the generated pptpd and pppd files with the PPP
 * secrets of the VPN users. Results of the VPN family are in <ostra/netservices/vpn_users.h>.
 */

#include <ostra/decls.h>
#include <stdint.h>

OSTRA_BEGIN_DECLS

/** PPTP settings: the server's, or those of a PPTP client profile. */
typedef struct PPTP_CONFIG {
    int Enable;
    char Client_IP1[32]; /**< the server's client pool */
    char Client_IP2[32];
    int Max_Client;
    int Authentication; /**< server: 1 PAP, else MS-CHAPv2; client: 0 CHAP, 1 PAP, 2 MS-CHAPv2, 3 MS-CHAP */
    int Encryption;     /**< 0 none, 1 MPPE, 2 MPPE 128-bit */
    int Broadcast;
    int Enable_Manual_DNS;
    char Manual_DNS[32];
    int Status; /**< client: 0 not connected, 1 connected, 2 connecting */
    int Index;  /**< client: the profile's number */
    int Gateway;
    int Allow_Connect;
    int Reconnect;
    char reserved1[4];
    int64_t Time_Stamp;
    char Profile_File[65];
    char Name[65];
    char AccessCode[513]; /**< the client's password, as base64 text */
    char LocalIP[32];
    char reserved2[48];
    char VPN_GW[65];
    char Server_Address[254];
    char interface[64];
    char reserved3[2];
    int interface_lan;
    char Real_Address[128];
    char reserved4[1];
    char Country_Code[2]; /**< two characters, no terminator */
    char reserved5[1];
    int Last_Error;
    int Auth_User_Pass;
    char External_Config[4096]; /**< a client's own peers file; empty for a generated one */
    char reserved6[4];
    int Custom_Mask;
    int Mask;
    int Imported;
    char Vendor[64];
    char reserved7[4];
} PPTP_CONFIG;

/** 1 when pppd, pptpd and the packet filter's program are installed, else 0. */
int Is_PPTP_Workable(void);
/** The server's switch: 1 or 0. */
int Is_PPTP_Enable(void);
/** Stores the switch and starts or stops the server: the init script's status, or -2102. */
int Enable_PPTP(int on);
/** The init script with "restart" or "reload": its status. */
int Restart_PPTP(void);
int Reload_PPTP(void);
/** Zeroes the record and fills the server's settings; the length of the interface read, or -1 for NULL. */
int Get_PPTP_Settings(PPTP_CONFIG *settings);
/** Stores the server's settings without applying them: 0, or -2102. */
int Set_PPTP_Settings(PPTP_CONFIG settings);
/** Writes the pptpd and pppd files and the secrets: 0, -2101, or the result of Init_PPTP_User_Conf. */
int Init_PPTP_Conf(int debug);
/** Replaces the PPTP server's lines of the secrets files: the user list's error (0 when it was read, -2101
 * when it was not), or -2101 when a secrets file cannot be written. */
int Init_PPTP_User_Conf(void);
/** Copies the device that VPN traffic uses into the buffer; returns the LAN number used. */
int Get_VPN_Interface(char *buffer, int size);
/** Stores the VPN device and its LAN number: 0, -2104 for a NULL or empty device, -2102. */
int Set_VPN_Interface(const char *device, int lan);
/** The device of a LAN number, or "ppp<n>" (1001 to 2000) or "tun<n>" (2001 on) of a VPN client; returns
 * `lan`. */
int Get_VPN_Interface_By_Lan(int lan, char *buffer, int size);

OSTRA_END_DECLS
