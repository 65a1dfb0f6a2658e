#pragma once

/* The interfaces of the fixed-slot layout: their records, their selectors and their devices. */

#include <ostra/decls.h>

struct sockaddr_in;

OSTRA_BEGIN_DECLS

/* Functions that take a record or a buffer return -1 for a NULL one, before they do anything. */

/** How an interface gets its address; stored as "Usage" of the device's section. */
enum {
    NIC_USAGE_OTHER = 0,
    NIC_USAGE_DHCP = 1,
    NIC_USAGE_STATIC = 2,
    NIC_USAGE_PPPOE = 3,
    NIC_USAGE_PPTP = 4,
};

/** Bonding type codes; 10 to 16 are 10 plus the Linux bonding mode. */
typedef enum NIC_BONDING_TYPE {
    NIC_BONDING_STANDALONE = 0,     /**< "STANDALONE" */
    NIC_BONDING_LOAD_BALANCE = 1,   /**< "LOAD BALANCE" */
    NIC_BONDING_FAIL_OVER = 2,      /**< "FAIL OVER" */
    NIC_BONDING_BALANCE_RR = 10,    /**< "balance-rr" */
    NIC_BONDING_ACTIVE_BACKUP = 11, /**< "active-backup" */
    NIC_BONDING_BALANCE_XOR = 12,   /**< "balance-xor" */
    NIC_BONDING_BROADCAST = 13,     /**< "broadcast" */
    NIC_BONDING_802_3AD = 14,       /**< "802.3ad" */
    NIC_BONDING_BALANCE_TLB = 15,   /**< "balance-tlb" */
    NIC_BONDING_BALANCE_ALB = 16,   /**< "balance-alb" */
} NIC_BONDING_TYPE;

/**
 * Interface selectors. Codes 1 to 5 follow the run-time remapping (bonding, dial-up, the WLAN bridge);
 * 10 to 14 name the configured slot device in the live queries.
 */
typedef enum NIC_INDEX {
    NIC_INDEX_WAN = 1,
    NIC_INDEX_LAN1 = 2,
    NIC_INDEX_LAN2 = 3,
    NIC_INDEX_LAN3 = 4,
    NIC_INDEX_LAN4 = 5,
    NIC_INDEX_BOND0 = 6,
    NIC_INDEX_WLAN = 7,
    NIC_INDEX_BOND1 = 8,
    NIC_INDEX_BOND1_SLOT = 9,
    NIC_INDEX_WAN_SLOT = 10,
    NIC_INDEX_LAN1_SLOT = 11,
    NIC_INDEX_LAN2_SLOT = 12,
    NIC_INDEX_LAN3_SLOT = 13,
    NIC_INDEX_LAN4_SLOT = 14,
    NIC_INDEX_WLAN_SLOT = 15,
    NIC_INDEX_BOND0_SLOT = 16,
    NIC_INDEX_LAN1_VLAN = 17,
    NIC_INDEX_LAN2_VLAN = 18,
    NIC_INDEX_LAN3_VLAN = 19,
    NIC_INDEX_LAN4_VLAN = 20,
    NIC_INDEX_LAN1_VLAN_SLOT = 21,
    NIC_INDEX_LAN2_VLAN_SLOT = 22,
    NIC_INDEX_LAN3_VLAN_SLOT = 23,
    NIC_INDEX_LAN4_VLAN_SLOT = 24,
    NIC_INDEX_BOND0_VLAN = 25,
    NIC_INDEX_BOND0_VLAN_SLOT = 26,
    NIC_INDEX_BOND1_VLAN = 27,
    NIC_INDEX_BOND1_VLAN_SLOT = 28,
} NIC_INDEX;

/** One interface, as it runs or as it is configured. */
typedef struct NIC_INFO {
    char dev[17];
    char hwaddr[18]; /**< "00:11:22:AA:BB:CC" */
    char ip[16];
    char netmask[16];
    char gateway[16];
    char broadcast[16];
    char dstaddr[16]; /**< the point-to-point peer; live queries only */
    int usage;        /**< NIC_USAGE_* */
    int bonding_type; /**< NIC_BONDING_TYPE; 0 for a device that is not a bonding member */
} NIC_INFO;

/** The slot table of section [Network]: the device name of each role. */
typedef struct NIC_TCPIP {
    char dns[16];
    char wins[16];
    char wan[17];
    char interface1[17];
    char interface2[17];
    char interface3[17];
    char interface4[17];
    char bond0[17];
    char bond1[17];
} NIC_TCPIP;

/** Fills the slot table, with "eth0" to "eth3" for slots that are not set; returns 0. */
int NIC_Get_Tcpip(NIC_TCPIP *table);
/**
 * Stores the name server (regenerating the resolver file), the WINS server, the WAN and the Interface1 slot;
 * Interface2 to Interface4 are not written. 0, or -1 when one of the last three writes fails.
 */
int NIC_Set_Tcpip(const NIC_TCPIP *table);
/** The number of physical interfaces; 1 when it is not set. */
int NIC_Count_Interface(void);

/**
 * The device that a selector names now: "bond0" for all but a few selectors while bonding is on, "ppp0" for
 * a dial-up WAN, "br0" for a bridged WLAN, a VLAN device such as "eth0.20". 0; -1 with "errordev" for an
 * unknown selector; -1 with the buffer untouched when `size` is below 17.
 */
int NIC_Get_Dev(char *dev, int size, int selector);
/** The configured slot device of a selector, without remapping; -1 with "errordefaultdev" when it has
 * none, -1 untouched when `size` is below 17, else 0. */
int NIC_Get_Default_Dev(char *dev, int size, int selector);

/**
 * The live addresses and MAC of an interface; `usage` and `bonding_type` are left alone. Absent values read
 * "0.0.0.0" and "00:00:00:00:00:00". 0 when the interface is up, -1 when it is down or cannot be queried.
 */
int NIC_Get_Info(NIC_INFO *info, int selector);
/** The live MAC address, "00:00:00:00:00:00" for an absent device; -1 when `size` is below 18, else 0. */
int NIC_Get_HWADDR(char *mac, int size, int selector);
/** 0 when the interface is up, else -1. */
int NIC_Check_Status(int selector);
/** 0 when the device is up, else -1. */
int NIC_Check_Status_By_Dev(const char *dev);
/** 1 when ifconfig knows the interface, else 0. */
int NIC_Is_Started(int selector);
/** The default route of a device from the kernel's table; 0 with `gw`'s address set, or -1 when none. */
int get_default_gw(const char *dev, struct sockaddr_in *gw);

/** The interface as configured in its device's section; `dstaddr` is left alone. Returns 0. */
int NIC_Get_Info_From_Ostra(NIC_INFO *info, int selector);
/**
 * Stores the record in the section named by its `dev`, with the broadcast derived from address and mask
 * (also written back into the record). 1 when the setting changed, 0 when not, -1 when a write failed.
 */
int NIC_Set_Info_To_Ostra(NIC_INFO *info);
/** 1 when the two records differ in a text field or in `usage`, else 0. */
int NIC_Info_Comp(const NIC_INFO *a, const NIC_INFO *b);

/** 1 when bonding is switched on, else 0. */
int NIC_Is_Bonding_Support(void);
/** The number of bonding members; the interface count when it is not set. */
int NIC_Count_Bonding_Interface(void);
/** 1 when the unit has a switch in front of its ports, else 0. */
int NIC_Is_Switch_Support(void);
/** Fills the member devices: members 1 and 2, and 3 and 4 as far as the member count goes. Returns 0. */
int NIC_Get_Bonding_Interface(char members[4][17]);
/** 1 when the device is one of the bonding members, else 0. */
int NIC_Is_Bonding_Device(const char *dev);
/** The bonding type of the members; members that disagree are set to the first one's type. */
int NIC_Get_Bonding_Type(void);
/** Stores the bonding type in the members' sections; 0, or -1 when a write fails. */
int NIC_Set_Bonding_Type(int code);
/** Copies the addressing of the first member to the others; `info` is not read. Returns 0. */
int NIC_Bonding_Cfg_Copy(const NIC_INFO *info);

/** 1 when the WAN runs on a temporary DHCP lease, else 0. */
int NIC_Is_WAN_Use_Tmp_DHCP(void);
/** 1 when the unit supports a WLAN card, else 0. */
int Is_WLAN_Supported(void);
/** 1 when WLAN is supported and switched on, else 0. */
int Is_WLAN_Enabled(void);
/** Non-zero when the hardware monitor reports a WLAN card; 0 when it does not or cannot be asked. */
int Is_WLAN_Card_Exist(void);

/** Print a record or the slot table to standard output, one "name=value<br>" line per field. */
void NIC_Debug_Info(const NIC_INFO *info);
void NIC_Debug_NAS_Info(const NIC_INFO *info);
void NIC_Debug_Tcpip(const NIC_TCPIP *table);

/** Adds an entry to the event log at `level` (0 information, 1 warning, 2 error); negative on failure. */
int write_nic_to_log(const char *text, int level);

OSTRA_END_DECLS
