#pragma once

/*
 * The users that may use the unit's VPN servers, with their rights per VPN kind
 * ("/etc/config/vpn_user_ex.conf", one "name:pptp:openvpn:l2tp" line a user), the connections that are
 * online ("/var/log/pptp_online_user" for PPTP and L2TP, "/var/log/openvpn_online_user.log" for OpenVPN),
 * and the hooks of the L2TP package's tool.
 *
 * The VPN calls of this subsystem share these results; arrays are for the caller to free.
 */

#include <ostra/decls.h>
#include <stdint.h>

OSTRA_BEGIN_DECLS

#define VPN_ERR_FILE (-2101)      /**< a VPN file cannot be opened or created; no child process */
#define VPN_ERR_SETTING (-2102)   /**< a VPN setting cannot be written */
#define VPN_ERR_MEMORY (-2103)    /**< memory ran out */
#define VPN_ERR_RANGE (-2104)     /**< a page range is invalid; an empty interface name */
#define VPN_ERR_NULL_NAME (-2105) /**< a NULL user name */
#define VPN_ERR_EXISTS (-2106)    /**< the user exists already */
#define VPN_ERR_NOT_FOUND (-2107) /**< not found, malformed, or a NULL name or interface */
#define VPN_ERR_LOCK (-2109)      /**< the VPN configuration lock cannot be taken */

/** A VPN user; each right is 1 or 0. */
typedef struct VPN_USER {
    char name[64];
    char reserved[4];
    int pptp;
    int openvpn;
    int l2tp;
} VPN_USER;

/** One PPTP or L2TP connection. */
typedef struct PPTP_ONLINE_USER {
    char interface[16]; /**< the connection's ppp device */
    int pid;            /**< its pppd */
    char user[64];
    char address1[32];
    char address2[32];
    char client_address[32];
    int online;           /**< 1 or 0 */
    int64_t connect_time; /**< seconds since the epoch */
    int kind;             /**< 1 PPTP, another value L2TP */
} PPTP_ONLINE_USER;

/** One OpenVPN connection, as its hook scripts logged it. */
typedef struct OPENVPN_ONLINE_USER {
    char name[24];
    char user[64];
    char address[32];            /**< the fifth field */
    char connection_address[32]; /**< the address that the kick script takes */
    int number;
    char reserved[12];
} OPENVPN_ONLINE_USER;

/** All valid users, and their number in `count`; NULL with `*error` -2101 (no file) or -2103. */
VPN_USER *Get_VPN_User_List(int *count, int *error);
/**
 * The users first to last (from 1; 0 and 0 for all) among those whose name holds `pattern` in any letter
 * case (all when it is NULL or empty); `*total` gets the number of those users. NULL with `*error` -2104
 * for a negative or inverted range, -2101 or -2103.
 */
VPN_USER *Get_VPN_User_List_For_Filter(int first, int last, const char *pattern, int *total, int *count,
                                       int *error);
/** 1 when the user is in the list, else 0. */
int Is_VPN_User(const char *name);
/** The user's OpenVPN right; 0 for a user that is not in the list. */
int Is_OpenVPN_User_Enable(const char *name);
/** A new record of the user, or NULL. */
VPN_USER *Get_One_VPN_User_List(const char *name);
/** Adds a user (the name cut to 63 characters): 0, -2106 when it exists, -2101, or -2105 for NULL or a
 * name that cannot be a VPN user's (empty, or with ":" or a line break). */
int Add_One_VPN_User(const char *name, int pptp, int openvpn, int l2tp);
/** Changes a user's rights: 0, -2105, -2101, -2107 when the user is not there, or -1 when the list could
 * not be stored. */
int Edit_One_VPN_User(const char *name, int pptp, int openvpn, int l2tp);
/** Gives a user the PPTP right, adding the user with that right alone when it is not in the list. */
int Enable_One_VPN_User_PPTP(const char *name);
/** Removes a user, then ends all its connections: 0, -2107 (also when the user was not in the list), -2101,
 * or -1 when the list could not be stored. */
int Remove_VPN_User(const char *name);

/** The valid PPTP and L2TP connections; NULL with `*error` -2101 (no file; count 0) or -2103. */
PPTP_ONLINE_USER *Get_PPTP_Online_User_List(int *count, int *error);
/** Records a new connection, online from now, and logs it: 0, -2101, or -2107 for texts that cannot be
 * stored (with ":" or a line break). */
int Add_PPTP_Online_User(PPTP_ONLINE_USER connection);
/** Takes the non-empty texts and a process id above 0 into the line of the connection's interface: 0,
 * -2101, -2107 when no line has it, or -1 when the file could not be stored. */
int Update_PPTP_Online_User(PPTP_ONLINE_USER connection);
/** Drops the line of an interface and logs the disconnection: 0, -2107, -2101, or -1. */
int Remove_PPTP_Online_User(const char *interface);
/** Kills the pppd of every line of the interface: the status of the last kill, 0 when none; -2107 for
 * NULL, -2101 without a file. Process ids below 2 are passed over. */
int Kill_PPTP_Online_User(const char *interface);
/** Ends the user's first PPTP connection: 1 when there was one, else 0. */
int IS_PPTP_ONLINE_USER_AND_KILL(const char *user);
/** The valid OpenVPN connections; NULL with `*error` -2101 or -2103. */
OPENVPN_ONLINE_USER *Get_OPENVPN_Online_User_List(int *count, int *error);
/** Runs the kick script for a connection address: its status, or -2107 for NULL. */
int Remove_OPENVPN_Online_User(const char *address);
/** Kicks the user's first OpenVPN connection: 1 when there was one, else 0. */
int IS_OPENVPN_ONLINE_USER_AND_KILL(const char *user);

/** 1 when the L2TP package is installed, else 0. */
int Is_L2TP_Installed(void);
/** These run the L2TP package's tool and return its exit status; -1 when the package is not installed. */
int Is_L2TP_Online_User_And_Kill(const char *user);
int Kill_L2TP_Online(const char *interface);
int L2TP_Remove_User(const char *user);
/** Hands the tool the users with the L2TP right that are enabled and not expired; the status of its last
 * run, or -1. */
int Init_L2TP_User_Conf(void);

OSTRA_END_DECLS
