#pragma once

/*
 * Thunderbolt networking. Every Thunderbolt port is a network interface "tbtnet<controller>p<port>"; ports
 * are gathered into at most four bridges "tbtbr0" to "tbtbr3", each with a static address (answers leave
 * through the bridge they came in on) or a link-local one. Results are 0, or -1 on failure, unless stated.
 */

#include <ostra/decls.h>
#include <stdint.h>

OSTRA_BEGIN_DECLS

#define TBT_BRIDGE_MAX 4

enum { TBT_IP_LINK_LOCAL = 0, TBT_IP_STATIC = 1 };

/** A bridge as TBT_Bridge_Get_Info reports it. */
typedef struct TBT_BRIDGE_INFO {
    int id;
    char name[64];
    int ip_type; /**< TBT_IP_LINK_LOCAL or TBT_IP_STATIC */
    int mark;    /**< 1 once filled */
    char ip[64]; /**< "0.0.0.0" when it has none */
    char netmask[64];
    char reserved[64];
} TBT_BRIDGE_INFO;

/** A bridge's stored address; laid out as a TBT_BRIDGE_INFO from `ip_type` on. */
typedef struct TBT_PERSISTENT_IP {
    int ip_type;
    int mark;
    char ip_addr[64];
    char netmask[64];
} TBT_PERSISTENT_IP;

typedef struct TBT_PORT_INFO {
    int reserved;
    char name[64];
    int controller;
    int port;
} TBT_PORT_INFO;

/** Is told each number that an enumeration finds: -2 leaves it out, -1 stops the enumeration. */
typedef int (*TBT_ENUM_CALLBACK)(int number, void *context);

/** 1 when the unit has Thunderbolt networking, else 0. */
int TBT_Support(void);
/** The number of Thunderbolt ports, as the platform counts them. */
int TBT_Port_Count(void);

/**
 * Return the number of bridges, or of the ports of bridge `bridge` (of all when it is negative), and store
 * the first `max` of them into `ids`; -1 when `callback` stopped it. The ports are numbered
 * controller * 2 + port. Bridges give -ENOENT when the kernel's interface list cannot be read.
 */
int TBT_Bridge_Enumerate(int *ids, int max, TBT_ENUM_CALLBACK callback, void *context);
int TBT_Port_Enumerate(int bridge, int *ids, int max, TBT_ENUM_CALLBACK callback, void *context);

/** Makes bridge `*id`, or the lowest free one when `id` is NULL or not 0 to 3; returns its number or -1. */
int TBT_Bridge_Create(const int *id);
/** Clears the bridge's address and removes the bridge. */
int TBT_Bridge_Destroy(int bridge);
/** Add a port to a bridge and bring it up with the bridge's MTU, or take it out again. */
int TBT_Bridge_Add_Port(int bridge, int port);
int TBT_Bridge_Remove_Port(int bridge, int port);
/** The same by the bridge's name: 0, or the failed command's raw wait status; -1 for what they refuse. */
int TBT_Bridge_Add_Port_By_Name(const char *bridge_name, int port);
int TBT_Bridge_Remove_Port_By_Name(const char *bridge_name, int port);
/** Fills the record of an existing bridge with its live address. */
int TBT_Bridge_Get_Info(int bridge, TBT_BRIDGE_INFO *info);

/** Gives the bridge the address of `conf` and stores it. */
int TBT_Bridge_Set_IP(int bridge, const TBT_PERSISTENT_IP *conf);
/** Takes the stored address off the bridge; 0 also for a bridge number out of range. */
int TBT_Bridge_Clear_IP(int bridge);
/** Store or read a bridge's address without applying it. */
int TBT_Bridge_Set_Persistent_IP(int bridge, const TBT_PERSISTENT_IP *conf);
int TBT_Bridge_Get_Persistent_IP(int bridge, TBT_PERSISTENT_IP *conf);

/** Fills the interface name of a port and the controller and port numbers in it. */
int TBT_Port_Get_Info(int port, TBT_PORT_INFO *info);
/** Copies the interface name of a port. */
int TBT_Get_TBTnet_Name_by_Index(int port, char *out, int size);
/** The number of the port of an interface, or -1. */
int TBT_Get_TBTnet_Index_by_Name(const char *name);
/** Copies "10 Gbps" or "--"; 0, or -1 when the link cannot be asked. */
int TBT_Port_Get_Link_Speed(int port, char *out, int size);
/** 1 with a link, 0 without; 2 or 3 for the kinds of storage enclosure attached; -1 on failure. */
int TBT_Port_Get_Status(int port);
/** Brings a port up with the MTU of "tbtbr0": the command's raw wait status, 0 for a port whose interface is
 * missing, -1 for a port number out of range. */
int TBT_Port_Up(int port);

/** Store or forget the bridge of a port; 1 when done, negative when a write failed or the port or name is
 * refused. */
int TBT_Conf_Bridge_Add_Port_By_Name(const char *bridge_name, int port);
int TBT_Conf_Bridge_Remove_Port(int port);
/** Copies the stored bridge of a port, "tbtbr0" when none is stored; returns 0. */
int TBT_Conf_Get_Bridge_By_Port(int port, char *out, int size);
/** Copies the bridge that holds the port now: 1 when there is one, 0 when there is none, -1 on failure. */
int TBT_Get_Bridge_By_Port(int port, char *out, int size);
/** Puts every port into its stored bridge; -1 when a port could not be added, else 0. */
int TBT_Conf_Reconfigure(void);

/** Copies the name that the platform gives a port's interface, and returns the platform's answer. */
int TBT_Port_Rename(const char *name, char *out, int size);
/** The port's Thunderbolt generation, -1 without Thunderbolt. */
int TBT_Port_Get_Generation(const char *name);
/** The platform's answers for the version of the port's controller and its firmware (copied into `buf`);
 * -1 without Thunderbolt. */
int TBT_Port_Get_HBA_Version(const char *name);
int TBT_Port_Get_NVM_Version(const char *name, char *buf, int size);

/** The trace levels. */
enum { TBT_TRACE_ERROR = 1, TBT_TRACE_FLOW = 8 };

/** Sets the trace's level mask and whether it goes to a file (`path`, or the usual one when NULL) or to
 * standard output. "/var/log/lib_tbtnet.log.conf" overrides both at every call. Returns 0. */
int TBT_Set_Debug(uint32_t mask, const char *path, int file_output);
/** Traces a message: 0 when it went to the log file, -1 when it was masked out, went to standard output or
 * could not be written. */
int TBT_TRACE(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

OSTRA_END_DECLS
