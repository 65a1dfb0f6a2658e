#pragma once

/*
 * The unit's own connections to remote PPTP and OpenVPN servers: up to twenty client profiles of each
 * kind, sections [PPTP_CLIENT<n>] and [OPENVPN_CLIENT<n>] of "/etc/config/vpn.conf", their generated
 * pppd and OpenVPN files, and the starts and stops of their connections. Profile writers exclude each
 * other through "/tmp/vpn_config.lock". Results of the VPN family are in <ostra/netservices/vpn_users.h>.
 */

#include <ostra/decls.h>
#include <ostra/netservices/openvpn_server.h>
#include <ostra/netservices/pptp_server.h>

OSTRA_BEGIN_DECLS

/** The first profile number from 1 to 20 that is free for "pptp" or (any other kind) OpenVPN; 0 when all
 * are used. */
int Get_New_Client_Section_Index(const char *kind);
/** Counts the profile sections of "pptp" or OpenVPN into `count`: 0, -1 for a NULL kind, or -2101 (and a
 * count of 0) when the file cannot be read. */
int Count_VPN_ClientSettings(int *count, const char *kind);
/** Removes profile n of "pptp" or OpenVPN; 0. */
int Delete_VPN_ClientSettings(int n, const char *kind);
/** Fills `array`, in order and without gaps, with the defined profiles among 1 to `count`, at most
 * `count` of them: the length of the last "Vendor" read; 0 for a count below 1; -1 for a NULL array. */
int Get_PPTP_ClientSettings(int count, PPTP_CONFIG *array);
int Get_OPENVPN_ClientSettings(int count, OPENVPN_CONFIG *array);
/** Zeroes the record and reads profile n: the length of its "Vendor", or -1 for a NULL record. */
int Get_PPTP_One_ClientSettings(int n, PPTP_CONFIG *profile);
int Get_OPENVPN_One_ClientSettings(int n, OPENVPN_CONFIG *profile);
/** Stores profile n (99 for a new number): the number, -2109 when the lock cannot be had, -2101 when no
 * number is free, or -2102 when the profile cannot be written. */
int Set_PPTP_ClientSettings(int n, PPTP_CONFIG *profile);
int Set_OPENVPN_ClientSettings(int n, OPENVPN_CONFIG *profile);
/** The profile's switch: 1 or 0. */
int Is_PPTP_Client_Enable(int n);
int Is_OPENVPN_Client_Enable(int n);
/** 1 when pppd, pptp and the packet filter's program are installed, else 0. */
int Is_PPTP_Client_Workable(void);

/** Starts profile n's connection: 0 when started, 1 when the starter failed (the profile is switched
 * off), 2 without a default gateway, -2101 when its files or a child process cannot be made. */
int Start_PPTP_Client(int n, PPTP_CONFIG *profile);
int Start_OPENVPN_Client(int n, OPENVPN_CONFIG *profile);
/** Runs the client's stop script for profile n: its status. */
int Stop_PPTP_Client(int n);
int Stop_OPENVPN_Client(int n);
/** Writes a profile's pppd peers file or OpenVPN file: 0, or -2101 (also for a server address that cannot
 * stand in it). */
int Generate_PPTP_Config(PPTP_CONFIG *profile, const char *path);
int Generate_OPENVPN_Config(OPENVPN_CONFIG *profile, const char *path);
/** Writes the login file of the OpenVPN client (name and password) when the profile has a name: 0, or
 * -2101. */
int Generate_OPENVPN_Client_Login(OPENVPN_CONFIG *profile);
/** The default gateway of the kernel's route table, as eight hexadecimal digits, for the caller to free;
 * NULL when the first route that is not over a VPN device is no default route. */
char *get_real_default_gateway(void);

OSTRA_END_DECLS
