#pragma once

/*
 * Ports forwarded to the unit by the router upstream, over UPnP IGD control (the client
 * "/usr/bin/upnpc-static") or NAT-PMP (the client "/usr/local/sbin/natpmpc-static"). The library runs the
 * clients and reads what they print; it speaks neither protocol itself.
 *
 * A router handle is a malloc'd text that the caller frees: the router's description URL ("http://..."),
 * the word "natpmp" for a router that answers NAT-PMP, or an interface name or address that the UPnP search
 * goes out on. An empty or NULL handle names no router.
 *
 * Adding and removing give 0; UPNP_PORT_CONFLICT (-718) when the external port is forwarded to another host;
 * -101 when the router refused the connection twice; minus the router's UPnP error code; -1 when the client
 * cannot be run or fails without a code. NAT-PMP gives the client's negative statuses (-100 for one without a
 * number), and minus the error number that it reports.
 */

#include <ostra/decls.h>
#include <ostra/network/interfaces.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

OSTRA_BEGIN_DECLS

/** One mapping of a router's list, and the record of "/var/run/nat_pmp.bin". */
typedef struct UPNP_PORT_MAPPING {
    char ip[16]; /**< the internal host */
    int32_t internal_port;
    int32_t external_port;
    int32_t protocol;     /**< 0 TCP, 1 UDP */
    char owner[64];       /**< the device id of the unit that made it; empty when unknown */
    char description[64]; /**< the service name */
    char reserved[4];     /**< zero */
    int64_t seconds_up;   /**< uptime when a NAT-PMP record was written; else 0 */
} UPNP_PORT_MAPPING;

#define UPNP_PORT_MAPPING_SLOTS 256
/** The result of an add whose external port the router already forwards to another host. */
#define UPNP_PORT_CONFLICT (-718)

/** The debug log while it is open, else NULL. */
extern FILE *gUpnpDebugFP;
/** The cached mapping list (256 slots) and its count, used by UPnP_Port_Occupied. */
extern UPNP_PORT_MAPPING **gLibPortListInfo;
extern int gLibPortListCount;

/**
 * Looks for the router behind `gateway` from the interface address `local_ip`: the description URL of an
 * IGD at the gateway that answers, else "natpmp" when a NAT-PMP router answers; a new text, or NULL (also
 * for an empty `local_ip`). Without a gateway no IGD is taken.
 */
char *Found_UPnP_IGD_URL_Ex(const char *gateway, const char *local_ip);
/** The older search: the description URL of an IGD at the gateway (any IGD without one), or NULL. */
char *Found_UPnP_IGD_URL(const char *gateway);
/** 1 when the handle is exactly "natpmp", else 0. */
int Is_NAT_PMP(const char *url);
/**
 * Fills `info` with the interface of the default route, as the network service tool reports it (broadcast
 * and peer "0.0.0.0"). 0, or -1 when there is none or the answer is not a device and an index.
 */
int Get_NIC_Info_With_Default_Gateway(NIC_INFO *info);

/**
 * The router's mappings: a new list of 256 slots, its entries up to the first NULL, with their number in
 * `*count`; NULL when the client cannot be run or answers nothing usable. For "natpmp", the web ports that
 * the other units on the network advertise. A router that lists nothing is asked again for 5 seconds, and
 * gives an empty list.
 */
UPNP_PORT_MAPPING **UPnP_Get_Port_Forward_List(const char *url, int *count);
/** Frees a list; NULL is allowed. */
void UPnP_Free_Port_Forward_List(UPNP_PORT_MAPPING **list);
/** Caches `list`, which the cache then owns, freeing the list cached before. */
void UPnP_Init_Global_Port_Mapping_List(UPNP_PORT_MAPPING **list, int count);
/** Frees the cached list. */
void UPnP_Free_Global_Port_Mapping_List(void);
/**
 * 1 when the router already forwards `ext_port` of `proto` to a host other than `ip`, else 0. It fetches
 * and caches the list when none is cached; free the cache after a run of adds to see the router's new state.
 */
int UPnP_Port_Occupied(const char *url, const char *ip, int ext_port, int proto);

/** Forwards `ext_port` to `ip`:`int_port`, described by the unit's device id and `service_name`. */
int UPnP_Add_Port_Forward(const char *url, const char *ip, int int_port, int ext_port, int proto,
                          const char *service_name);
int UPnP_Remove_Port_Forward(const char *url, int ext_port, int proto);
/**
 * Asks the NAT-PMP router for a mapping for `lifetime` seconds, or drops it for 0, and keeps its record in
 * "/var/run/nat_pmp.bin"; `gateway` may be NULL. 0 or the client's negative status.
 */
int NAT_PMP_Set_Port_Forward(const char *gateway, const char *ip, int int_port, int ext_port, int proto,
                             const char *description, int lifetime);
int NAT_PMP_Remove_Port_Forward(const char *gateway, const char *ip, int int_port, int ext_port, int proto,
                                const char *description);

/** The router's public address as a new text, or NULL. */
char *UPnP_Get_External_IP(const char *url);
char *NAT_PMP_Get_External_IP(const char *gateway);
/** The NAT-PMP router's epoch (seconds since it started), or 0. */
int NAT_PMP_Get_Epoch(const char *gateway);
/**
 * Asks the NAT-PMP router for its public address only: the client's last status (0 or more when a router
 * answers), negative on failure, -1 when nothing could be read; `public_ip`, when given, receives a new text
 * or NULL.
 */
int NAT_PMP_Init(const char *gateway, char **public_ip);

/** Has the port-forward daemon re-read its settings: 0 when it took and released its lock in time, else -1.
 */
int UPnP_Notify_Daemon(void);
/** Opens (non-zero) or closes the debug log "/tmp/upnpc_debug.log". */
void UPnP_Enable_Debug(int on);
/** Prints the NAT-PMP and the UPnP client's reports to standard output. */
void Network_Diagnostics(void);
/** Removes one trailing newline in place; the text, or NULL for NULL or an empty text. */
char *formal_string(char *text);

OSTRA_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(UPNP_PORT_MAPPING) == 168 && offsetof(UPNP_PORT_MAPPING, internal_port) == 16 &&
              offsetof(UPNP_PORT_MAPPING, protocol) == 24 && offsetof(UPNP_PORT_MAPPING, owner) == 28 &&
              offsetof(UPNP_PORT_MAPPING, description) == 92 &&
              offsetof(UPNP_PORT_MAPPING, reserved) == 156 && offsetof(UPNP_PORT_MAPPING, seconds_up) == 160);
#endif
