#pragma once

/* The dial-up WAN link (PPPoE and the PPTP client) and the DHCP state of an interface. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** A PPPoE account. */
typedef struct NIC_PPPOE_INFO {
    char username[128];
    char password[32];
    int connect_on_boot;
    int keep_alive;
    int idle_timeout; /**< seconds */
    int fail_use_dhcp;
} NIC_PPPOE_INFO;

/** A PPTP client account. */
typedef struct NIC_PPTP_INFO {
    char server_ip[16];
    char username[128];
    char password[32];
    int keep_alive;
    int idle_timeout; /**< seconds */
    int fail_use_dhcp;
} NIC_PPTP_INFO;

/** 1 when dial-up is offered, else 0; both read the same setting. */
int NIC_Is_Support_PPPOE(void);
int NIC_Is_Support_PPTP(void);
/** Fill the account from the configuration; 0, or -1 for a NULL record. */
int NIC_Get_PPPOE(NIC_PPPOE_INFO *info);
int NIC_Get_PPTP(NIC_PPTP_INFO *info);
/**
 * Store the account (the password encoded) and write the files that pppd reads while the WAN uses this
 * link. 0, or -1 when a setting or file cannot be written; a missing pppoe.conf is skipped.
 */
int NIC_Set_PPPOE(const NIC_PPPOE_INFO *info);
int NIC_Set_PPTP(const NIC_PPTP_INFO *info);
/**
 * While the configured WAN is PPPoE, sets the link's line of pap-secrets and chap-secrets; other lines
 * stay. 0, or -1 for a NULL argument, a line break, a password that begins with "@" or a file that cannot
 * be written.
 */
int nic_write_pppd(const char *user, const char *password);
/** The same for a PPTP WAN, also rewriting pppd's options file. */
int nic_write_pppd_options(const char *user, const char *password);
/** Replaces the value of `tag` in a file of tag=value lines; a tag not there is not added. 0 or -1. */
int write_tag_to_conf(const char *path, const char *tag, const char *value);
/** Copies `ip` into `buf` and returns its dot-separated field `n` (0 to 3) there; NULL when there is none. */
char *nic_parser_ipaddr(char *buf, const char *ip, int n);
/** The last error number that pppd recorded; 0 when there is none. */
int NIC_Get_PPPOE_Latest_Error(void);
/**
 * State of the PPPoE link: 5 on a temporary DHCP lease, 1 without ppp0, 3 without an address or while
 * dialling, 4 connected, 2 holding the placeholder address with no client running.
 */
int NIC_Get_PPPOE_Status(void);
/** State of the PPTP link: 15 on a temporary DHCP lease, 11 without ppp0, 13 without an address, 14 up. */
int NIC_Get_PPTP_Status(void);
/** 22 when the interface is not configured for DHCP, 23 while it holds no address, 21 when it holds one. */
int NIC_Get_DHCP_Status(int selector);
/** Start or stop the WAN through the network init script; the selector is not used. All return 0. */
int NIC_Restart_PPPOE(void);
int NIC_Restart_PPTP(void);
int NIC_Restart_DHCP(int selector);
int NIC_Start_DHCP(int selector);
int NIC_Stop_PPPOE(void);
int NIC_Stop_PPTP(void);
int NIC_Stop_DHCP(int selector);
/** Start the link unless it is connected already; return 0. */
int NIC_Start_PPPOE(void);
int NIC_Start_PPTP(void);

OSTRA_END_DECLS
