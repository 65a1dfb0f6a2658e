#pragma once

/*
 * The direct form of a PPTP client profile for pppd: an options file, a peers file and a line in the
 * PPP secrets, each written and removed by its own call, in "/etc/config/ppp" (which pppd sees as
 * "/etc/ppp"). Authentication codes of this form: 1 PAP, 2 MS-CHAPv2, 3 MS-CHAP, 4 CHAP. Results of the
 * VPN family are in <ostra/netservices/vpn_users.h>.
 */

#include <ostra/decls.h>
#include <ostra/netservices/pptp_server.h>

OSTRA_BEGIN_DECLS

/** Writes "options.pptpclient<n>": 0 or -2101. */
int Generate_PPTP_Client_Option(int n, PPTP_CONFIG *profile);
/** Removes it; 0. */
int Delete_PPTP_Client_Option(int n);
/** Writes "peers/pptpclient<n>": 0, or -2101 (also for a server address or login name that cannot stand
 * in it). */
int Generate_PPTP_Client_Tunnel(int n, PPTP_CONFIG *profile);
/** Removes it; 0. */
int Delete_PPTP_Client_Tunnel(int n);
/** Puts the profile's line, with its decoded password, into the PAP secrets (authentication 1) or the
 * CHAP secrets, in place of the one it had there: 0; -1 for n below 1, an empty or unusable password, or
 * when the file could not be rewritten; -2101 when the secrets file cannot be opened. */
int Generate_PPTP_Client_Password(int n, PPTP_CONFIG *profile);
/** 1 when the CHAP secrets have a line of profile n, else 0. */
int _find_passwd_pptpclient(int n);
/** Gives the CHAP secrets line of profile n a new password: 1 when a line was replaced, 0 when there is
 * none, -2101 when the file could not be rewritten or the password cannot stand in it. */
int _update_passwd_pptpclient(int n, const char *password);
/** Removes the line of profile n from the PAP (kind 1) or CHAP secrets: 0, -2109 when the VPN lock cannot
 * be had, -2101 when the file cannot be rewritten. */
int Delete_PPTP_Client_Password(int n, int kind);

OSTRA_END_DECLS
