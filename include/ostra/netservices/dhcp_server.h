#pragma once

/*
 * The DHCP server's settings: section "DHCP Server" of the main configuration file, or a logical link of
 * /etc/config/NetLinks.conf, and the record that gathers everything the server needs. The readers move the
 * stored address range into the serving interface's current network.
 *
 * Text getters take (buffer, size), clear the buffer and return the accessor's result: the length, negative
 * when the setting cannot be read. Text setters return non-zero when the value was stored, 0 when not.
 */

#include <ostra/decls.h>
#include <ostra/network/group_state.h>
#include <ostra/network/groups.h>
#include <stddef.h>

OSTRA_BEGIN_DECLS

/** What the server hands out, passed whole to the generator. */
typedef struct DHCP_CONF {
    int enable;
    char start[16]; /**< the pool */
    char end[16];
    int lease_days;
    int lease_hours;
    char address[16];      /**< the serving interface's address */
    char subnet[16];       /**< address AND netmask */
    char network_part[16]; /**< the address up to the dot before its first host octet */
    char netmask[16];
    char reserve1_start[16]; /**< ranges cut out of the pool; "0.0.0.0" or empty for none */
    char reserve1_end[16];
    char reserve2_start[16];
    char reserve2_end[16];
    char dns1[16];
    char dns2[16];
    char router[16];
    char domain[129];
    char wins[16];
    char tftp_server[129];
    char boot_file[129];
    int host_octets; /**< the netmask octets below 255 */
    char interface_name[16];
} DHCP_CONF;

/** 1 when the server is switched on, else 0. */
int Is_DHCP_Enable(void);
/** 1 switches it on and restarts /etc/init.d/dhcpd.sh, 0 off and stops it: the write's result; else 1. */
int Enable_DHCP(int on);

/** The pool's start (0) or end (1); -1 for another `which`. The setter gives 0 for another `which`. */
int Get_DHCP_Range(int which, char *buffer, int size);
int Set_DHCP_Range(int which, const char *value);
/**
 * Reserved range 1 or 2 (`range` 0 or 1), its start (`end` 0) or end (1). For another selection the getter
 * stores "0" (below 9 bytes) or "0.0.0.0" and returns -1, and the setter returns 0.
 */
int Get_Reserve_Range(int range, int end, char *buffer, int size);
int Set_Reserve_Range(int range, int end, const char *value);

/** The lease in days, hours and (for older callers) seconds; setters store the number. */
int Get_Max_Lease_Time_Day(void);
int Get_Max_Lease_Time_Hour(void);
int Get_Max_Lease_Time(void);
int Set_Max_Lease_Time_Day(unsigned long days);
int Set_Max_Lease_Time_Hour(unsigned long hours);
int Set_Max_Lease_Time(unsigned long seconds);

/** 0 to 7 for "Device" "eth0" to "eth7", else -1. */
int Get_DHCP_Device(void);
/** Stores "eth<n>" under "device"; 0 and nothing stored for n outside 0 to 7. */
int Set_DHCP_Device(int n);

/** The DHCP section's name servers, and (ex) those of the unit itself. */
int get_dns(char *buffer, int size);
int get_dns2(char *buffer, int size);
int set_dns(const char *value);
int set_dns2(const char *value);
int get_ex_dns(char *buffer, int size);
int get_ex_dns2(char *buffer, int size);
int set_ex_dns(const char *value);
int set_ex_dns2(const char *value);
int Get_WINS_server(char *buffer, int size);
int Set_WINS_server(const char *value);
int Get_domain_server(char *buffer, int size);
int Set_domain_server(const char *value);
int Get_tftp_server(char *buffer, int size);
int Set_DHCP_tftp_server(const char *value);
int Get_boot_file(char *buffer, int size);
int Set_DHCP_bootfile(const char *value);
/** Stores "TRUE" under the DHCP section's `key` when value is 1, else "FALSE". */
int set_dhcp_profile_bool(const char *key, int value);

/** Names the serving interface from "Interface Number" and the bonding layout; the interface index. */
int Get_DHCP_Interface(char *buffer, int size);
/** Stores the interface and the number that goes with it; the result of storing the name. */
int Set_DHCP_Interface(const char *name);
/** With network groups: the device of the group that carries the LAN number, and that group's settings
 * and state; the LAN number. */
int Get_DHCP_Interface_Ad(char *name, int size, NIC_GROUP_CONF *conf, NIC_GROUP_INFO *info);
/** The group that carries the LAN number of "Interface Number", 0 when none. */
int Get_DHCP_Interface_On_Group(void);

/**
 * Gather the server's record from the main file, or from logical link `link`, moving the pool and the
 * reserved ranges into the interface's network (written back as the description of each says). A pointer
 * into the record (the boot file, or the router), or NULL for a NULL record.
 */
char *read_dhcp_conf(DHCP_CONF *rec);
char *read_dhcp_conf_netlinks(DHCP_CONF *rec, int link);

/** The n-th (1 to 4) dotted part of an address as a number; 0 when there is none. */
int parser_ip(const char *text, int n);
/** Writes the octet-wise AND of address and netmask; 0, or -1 when it does not fit `size`. */
int get_subnet(const char *address, const char *netmask, char *out, int size);
/**
 * The address with its last `n` octets taken from `value`: the whole address for 0, the whole value for 4.
 * A buffer of this thread that the next call overwrites.
 */
char *combine_ip(const char *address, const char *value, int n);
/** The n-th (1 to 4) octet of the network, and of its last address (255 where the mask octet is 0). */
int get_min_range(const char *netmask, const char *address, int n);
int get_max_range(const char *netmask, const char *address, int n);
/** The LAN device, its configured address and its usage code; texts in buffers of this thread. */
char *get_dhcp_device(void);
char *get_local_ip_from_Ostra(void);
int get_usage(void);
/**
 * The address after the first "nameserver" of /etc/resolv.conf, cut to the buffer: 0, -ENOENT when there is
 * none, -EINTR when the file cannot be read.
 */
int get_default_nameserver(char *out, int size);

/** One piece of the pool. */
typedef struct DHCP_RANGE {
    char start[16];
    char end[16];
    struct DHCP_RANGE *next;
} DHCP_RANGE;

/**
 * Reads the settings, writes /etc/dhcpd.conf and starts (1) or stops (0) the server as the settings say:
 * 1 or 0, or -1 when the file could not be written, in which case the old file stays and the server is
 * still switched.
 */
int Reload_DHCP_Config(void);
/**
 * Writes /etc/dhcpd.conf for the record in one replacement: 0, 1 when the file cannot be created, 2 when it
 * cannot be written or a value would break its syntax; the old file then stays.
 */
int create_dhcpd_conf(DHCP_CONF rec);
/**
 * The pool less the reserved ranges (each 32 bytes: its start text of 16, then its end text of 16), as a
 * new list; a range counts when its start is neither empty nor "0.0.0.0", and its first and last address
 * stay in the pool. 0; -1 when no piece could be made (the list is NULL); -ENOENT or -ESRCH when a later
 * one could not (the list holds those made).
 */
int convert_range(const char *start, const char *end, const char *reserve1, const char *reserve2,
                  DHCP_RANGE **list);
/** Appends a piece to a list that is not empty. */
void add_to_link(DHCP_RANGE **list, DHCP_RANGE *piece);
/** Frees every piece; NULL is allowed. */
void release_link(DHCP_RANGE *list);
/** The unit's first two name servers ("0.0.0.0" for none); how many of them are set (0 to 2). */
int nic_dns_setting(char *dns1, int size1, char *dns2, int size2);
/** The WAN interface's MAC address in a buffer of this thread, or NULL when it cannot be read. */
char *get_wan_hwaddr(void);

OSTRA_END_DECLS

#ifdef __cplusplus
static_assert(offsetof(DHCP_CONF, start) == 4 && offsetof(DHCP_CONF, lease_days) == 36 &&
              offsetof(DHCP_CONF, address) == 44 && offsetof(DHCP_CONF, netmask) == 92 &&
              offsetof(DHCP_CONF, reserve1_start) == 108 && offsetof(DHCP_CONF, dns1) == 172 &&
              offsetof(DHCP_CONF, router) == 204 && offsetof(DHCP_CONF, domain) == 220 &&
              offsetof(DHCP_CONF, wins) == 349 && offsetof(DHCP_CONF, tftp_server) == 365 &&
              offsetof(DHCP_CONF, boot_file) == 494 && offsetof(DHCP_CONF, host_octets) == 624 &&
              offsetof(DHCP_CONF, interface_name) == 628 && sizeof(DHCP_CONF) == 644);
#endif
