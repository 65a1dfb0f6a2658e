#pragma once

/*
 * The ten services whose ports can be forwarded on the upstream router (web administration plain and over
 * TLS, FTP, Telnet, SSH, the user web server plain and over TLS, BitTorrent, the rsync server and the
 * replication server): their switches in "/etc/config/upnpc.conf", their port rows built from the live port
 * settings, forwarding and removing them through the router calls of port_mapping.h, and their state.
 *
 * A port text is "21", "20,21" or "6881-6999"; a port list is its parsed form, where a single port stands
 * as itself and a range as the two numbers -first and -last.
 */

#include <ostra/decls.h>
#include <ostra/netservices/port_mapping.h>
#include <stddef.h>

OSTRA_BEGIN_DECLS

/** One service: one or two ports, or a range of more (then `count` is last - first + 1). */
typedef struct UPNP_SERVICE_CONFIG {
    int enable;
    char name[64]; /**< also the description of its mappings */
    int count;
    int protocol;     /**< 0 TCP, 1 UDP */
    int ports[2];     /**< internal: the ports, or first and last */
    int ext_ports[2]; /**< external, in the same form */
    int mapped;       /**< 1 when forwarded to this unit and to no other host */
    int status; /**< 0 forwarded here; bit 0: no port forwarded here; bit 1: a port forwarded elsewhere */
} UPNP_SERVICE_CONFIG;

#define UPNP_SERVICE_COUNT 10

/** The ten services and an empty last row, as built before the live ports are read. */
extern UPNP_SERVICE_CONFIG default_service_config[UPNP_SERVICE_COUNT + 1];

/** Store [UPnP_Global] "Enable": 0, or -EIO when it could not be stored. */
int UPnP_Enable_Port_Forwarding_Config(int on);
/** 1 when the feature is on, else 0 (the default). */
int UPnP_Is_Port_Forwarding_Enabled_Config(void);
/** 1 when [SVC_<index>] "Enable" is on, else 0. */
int UPnP_Is_Service_Enable(int index);
/** Appends a [UPnP_Port_Forward_<n>] section: 0, -1 when "Count" reads negative, -EIO when not stored. */
int UPnP_Add_A_Service_Config(const char *name, const char *tcp_ports, const char *udp_ports);
/** Rewrites the sections 1 to `count` from the rows in one write: 0, -1 when the file cannot be made, -EIO.
 */
int UPnP_Set_Port_Forward_Config(const UPNP_SERVICE_CONFIG *rows, int count);
/**
 * Stores the switch and name of service `index` without forwarding anything: 0, the default-route lookup's
 * failure, -ENOENT for an index outside 0 to 9, or -EIO when not stored. `url` is not used.
 */
int UPnP_Enable_Service_Config(const char *url, int index, int enable);

/** Fills `row` for service 0 to 9 from the table and the live port settings (TCP); -ENOENT for another. */
int UPnP_Gen_A_Default_Service_Config(UPNP_SERVICE_CONFIG *row, int index);
/** The ten rows in a new array that the caller frees, `*count` 10; NULL when memory runs out. */
UPNP_SERVICE_CONFIG *UPnP_Gen_Default_Service_Config(int *count);
/** The same, with each row's switch. */
UPNP_SERVICE_CONFIG *UPnP_Get_Port_Forward_Config(int *count);
/** The same, with switch, mapped and status as the router's list shows them; the caller frees the array. */
UPNP_SERVICE_CONFIG *UPnP_Get_Default_Service_Status(const char *url, int *count);

/**
 * Forwards the service's ports to `ip`. A web service whose external port another host has moves to a free
 * one, stored as its external port; another service that meets a taken port gives 0 and stays unforwarded.
 * 0, -718 when ten tries found no free port, or the router call's code.
 */
int UPnP_Set_A_Service_Port_Forwarding(const char *url, const char *ip, UPNP_SERVICE_CONFIG *row);
/** Each row in turn, up to the first failure, which it returns; 0 for a count below 1. */
int UPnP_Set_Port_Forwarding_Ex(const char *url, const char *ip, UPNP_SERVICE_CONFIG *rows, int count);
/** The same through the router of the default route: the route lookup's failure, else the result. */
int UPnP_Set_Port_Forwarding(UPNP_SERVICE_CONFIG *rows, int count);
/** Removes the service's external ports; 0. */
int UPnP_Remove_A_Service_Port_Forwarding(const char *url, const UPNP_SERVICE_CONFIG *row);
int UPnP_Remove_Port_Forwarding_Ex(const char *url, const UPNP_SERVICE_CONFIG *rows, int count);
/** The same through the router of the default route: the route lookup's failure, else 0. */
int UPnP_Remove_Port_Forwarding(const UPNP_SERVICE_CONFIG *rows, int count);
/** Removes every mapping named as the service, whoever made it, then forwards the service. */
int UPnP_Update_A_Service_Port_Forwarding_Ex(const char *url, const char *ip, UPNP_SERVICE_CONFIG *row);
/** The same for service 0 to 9 through the default route: -1, the lookup's failure, -ENOENT, or the result.
 */
int UPnP_Update_A_Service_Port_Forwarding(int index);
/**
 * Stores the service's switch and name, then forwards (enable) or removes its ports: the route lookup's
 * failure, -ENOENT for a bad index, the forwarding's result, or 0.
 */
int UPnP_Enable_Service(const char *url, int index, int enable);

/**
 * 1 when each of the `count` internal ports (a list, or a range ports[0] to ports[1]) is forwarded to `ip`
 * with `protocol` in the mapping list; the external ports of a list are copied to `ext_out`. `a` and `b`
 * are not used.
 */
int Is_UPnP_Port_Mapped(void *a, void *b, const char *ip, int count, int protocol, const int *ports,
                        int *ext_out, UPNP_PORT_MAPPING **list, int n);
/** The same for a row: 0 for an empty `ip`. */
int UPnP_Is_Service_Port_Mapped(void *a, void *b, const char *ip, UPNP_SERVICE_CONFIG *row,
                                UPNP_PORT_MAPPING **list, int n);
/** The same as Is_UPnP_Port_Mapped, a TCP port counting only when the cloud service sees it open. */
int Is_UPnP_Port_Mapped_Ex(void *a, void *b, const char *ip, int count, int protocol, const int *ports,
                           int *ext_ports, UPNP_PORT_MAPPING **list, int n);

/** Writes the port text of `count` external ports; -1 for a NULL buffer or a size below 1, else 0. */
int Get_UPnP_Port_String(int count, const int *ext_ports, char *buffer, int size);
/** 1 when the text is a valid port text (an empty one is), else 0. */
int UPnP_Is_Port_String_Valid(const char *text);
/** Parses a port text into at most `max` ints; returns how many it stored. The text is left as it was. */
int Get_UPnP_Port_List(const char *text, int *out, int max);
/** 1 when the port is in the list, as a single port or within a range. */
int Is_Port_In_List(int port, const int *list, int count);
/** 1 when the range first to last meets the list: a port within it, or a range that holds an end or it. */
int Is_Ports_In_List(int first, int last, const int *list, int count);
/** 1 when two port texts share a port; 0 when either is empty. */
int Is_UPnP_Port_Used(const char *a, const char *b);
/** 1 for the ports that the system keeps, 8088 and 8089. */
int _is_port_reserved(int port);

OSTRA_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(UPNP_SERVICE_CONFIG) == 100 && offsetof(UPNP_SERVICE_CONFIG, count) == 68 &&
              offsetof(UPNP_SERVICE_CONFIG, ports) == 76 && offsetof(UPNP_SERVICE_CONFIG, ext_ports) == 84 &&
              offsetof(UPNP_SERVICE_CONFIG, status) == 96);
#endif
