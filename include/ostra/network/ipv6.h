#pragma once

/* IPv6: the unit's switch, each device's settings, the name servers, and the live addresses and gateways. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** The IPv6 settings of one device. */
typedef struct NIC_IPV6_INFO {
    char dev[20]; /**< the device, which names its section */
    int autoconf;
    int dhcpv6;
    char addr[64];
    int prefix_len;
    char gateway[64]; /**< "::" when there is none */
    int use_radvd;
    char ra_prefix[64];
    int ra_prefix_len;
} NIC_IPV6_INFO;

enum {
    NIC_IPV6_SCOPE_GLOBAL = 0,
    NIC_IPV6_SCOPE_LINK = 1,
    NIC_IPV6_SCOPE_SITE = 2,
    NIC_IPV6_SCOPE_COMPAT = 3,
    NIC_IPV6_SCOPE_HOST = 4,
    NIC_IPV6_SCOPE_OTHER = 5
};

/** One live address of a device. */
typedef struct NIC_IPV6_ADDR_INFO {
    char dev[17]; /**< the device that was asked about */
    char
        sys_gateway[64]; /**< the unit's default gateway when this is the default-gateway device, else "::" */
    char dev_gateway[64]; /**< the device's own gateway, or "::" */
    char addr[64];
    int prefix_len;
    int scope; /**< NIC_IPV6_SCOPE_* */
} NIC_IPV6_ADDR_INFO;

/** One address of the kernel's list. */
typedef struct NIC_IPV6_KERNEL_ADDR {
    char dev[20];
    int prefix_len;
    int scope; /**< NIC_IPV6_SCOPE_* */
    char addr[64];
} NIC_IPV6_KERNEL_ADDR;

/** 1 when IPv6 is switched on, else 0. */
int NIC_Is_IPV6_Enabled(void);
/** Stores the switch, on only for 1. Returns 1 when it then reads otherwise than `on`, else 0 when it was
 * written and -1 when it was not. */
int NIC_IPV6_Enabled(int on);

/** Fills `info` from the settings of `dev`; 0, or -1 for a NULL argument. */
int NIC_Get_Ipv6_Info_From_Ostra(NIC_IPV6_INFO *info, const char *dev);
/** Stores the record in the section of its `dev`; 0, or -1 when a key cannot be written. */
int NIC_Set_Ipv6_Info_To_Ostra(const NIC_IPV6_INFO *info);

/** Copies IPv6 name server `index` (1 or 2; 0 is a key of its own), "::" when it is not set; 0, or -1 for a
 * negative index or a value that does not fit. */
int NIC_Get_IPV6_DNS(int index, char *buf, int size);
/** Stores IPv6 name server `index` (0 to 2); 0, or -1 for another index, NULL or a failed write. */
int NIC_Set_IPV6_DNS(int index, const char *value);

/** Copies the device of the group that carries physical interface 0; 0, or -1 when there is none. */
int NIC_Get_IPV6_RADVD_INTERFACE(char *buf, int size);
/** Stores the device that advertises the IPv6 prefix; 0, or -1 for NULL or a failed write. */
int NIC_Set_IPV6_RADVD_INTERFACE(const char *dev);

/** Returns the number of live addresses of `dev` and, when there is one at least, hands over an array of
 * them for the caller to free. */
int NIC_Get_Ipv6_Info(NIC_IPV6_ADDR_INFO **list, const char *dev);
/** Returns the number of addresses that the kernel has and hands over an array of them to free (NULL when
 * there is none). */
int print_ipv6(NIC_IPV6_KERNEL_ADDR **list);
/** Copy the next hop of the first gateway route, of any device or of `dev`, in short form; 0, or -1 when
 * there is none. */
int get_ipv6_gateway(char *buf, int size);
int get_ipv6_default_gateway(const char *dev, char *buf, int size);
/** Writes the short form of eight groups of hexadecimal digits into `out` (40 bytes) and returns 0. It
 * compresses the first run of zero groups, however short. */
int ipv6_change_to_showmode(char *out, char groups[8][5]);
/** The text read as a hexadecimal number, as strtol reads it. */
long Hex2Long(const char *text);

OSTRA_END_DECLS
