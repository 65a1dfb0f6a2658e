#pragma once

/*
 * Network groups: the logical interfaces that carry addresses, each a physical interface "eth<N>" or a bond
 * "bond<N>" of several, listed in section "Network Group" of the main configuration. A group's settings
 * live in its device's own section. None of these functions reloads the network: the caller applies a
 * change that a setter reports.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** One bond. */
typedef struct NIC_BOND_CONF {
    char members[64]; /**< comma list of physical interface numbers, such as "0,1" */
    int mode;         /**< Linux bonding mode */
    int hash_policy;
    int bond_index;
    int bond_id; /**< the N of bond<N> */
} NIC_BOND_CONF;

/** The whole network. Allocate it for the bond count that NIC_Get_Network_Conf(NULL) returns. */
typedef struct NIC_NETWORK_CONF {
    int bond_count;
    char default_gw_dev[17];
    int dns_auto; /**< 1 for name servers from DHCP, 0 for the three below */
    char dns1[16];
    char dns2[16];
    char dns3[16];
    __extension__ NIC_BOND_CONF bonds[0];
} NIC_NETWORK_CONF;

/** One group. It begins as a NIC_BOND_CONF does, so it can be handed where a bond is expected. */
typedef struct NIC_GROUP_CONF {
    char members[64];
    int mode;
    int hash_policy;
    int bond_index;
    int bond_id;
    char dev[17];
    int use_dhcp;
    char ip[16];
    char netmask[16];
    char gateway[16];
    int vlan_enable;
    int vlan_id;
    int mtu;
    int max_mtu; /**< the largest MTU that the hardware supports */
    int speed;   /**< NIC_GROUP_SPEED_* */
} NIC_GROUP_CONF;

enum {
    NIC_GROUP_SPEED_AUTO = 0,
    NIC_GROUP_SPEED_100 = 1,
    NIC_GROUP_SPEED_1000 = 2,
    NIC_GROUP_SPEED_10000 = 3,
    NIC_GROUP_SPEED_40000 = 4,
    NIC_GROUP_SPEED_56000 = 5
};

/** The parts of a NIC_GROUP_CONF that NIC_Set_Group_Conf writes. */
enum {
    NIC_GROUP_SET_DHCP = 0x1,
    NIC_GROUP_SET_IP = 0x2,
    NIC_GROUP_SET_NETMASK = 0x4,
    NIC_GROUP_SET_GATEWAY = 0x8,
    NIC_GROUP_SET_VLAN = 0x10,
    NIC_GROUP_SET_VLAN_ID = 0x20, /**< with NIC_GROUP_SET_VLAN: `vlan_id` is given */
    NIC_GROUP_SET_MTU = 0x40,
    NIC_GROUP_SET_SPEED = 0x80,
    NIC_GROUP_SET_MEMBERS = 0x100,
    NIC_GROUP_SET_MODE = 0x200,
    NIC_GROUP_SET_INDEX = 0x400,
    NIC_GROUP_SET_DEV = 0x800,
    NIC_GROUP_SET_HASH_POLICY = 0x1000
};

/** The parts of a NIC_NETWORK_CONF that NIC_Set_Network_Conf writes. Both of the first two rebuild the
 * groups. */
enum {
    NIC_NETWORK_SET_BONDS = 0x1,
    NIC_NETWORK_SET_GATEWAY = 0x2,
    NIC_NETWORK_SET_DNS = 0x4,
    NIC_NETWORK_SET_DNS1 = 0x8,
    NIC_NETWORK_SET_DNS2 = 0x10,
    NIC_NETWORK_SET_DNS3 = 0x20
};

/** The default-gateway policy. */
typedef struct NIC_GATEWAY_CONF {
    int mode; /**< NIC_GATEWAY_FIXED, NIC_GATEWAY_AUTO, or 0 when neither is stored */
    char fixed_gw_1[16];
    char fixed_gw_2[16]; /**< "none" when there is no second gateway */
    char dev[16];        /**< the default-gateway device; never written */
} NIC_GATEWAY_CONF;

enum { NIC_GATEWAY_FIXED = 1, NIC_GATEWAY_AUTO = 2 };

/** 1 when the network-group model is in force, else 0. */
int NIC_Is_Advanced_Bonding_Support(void);
/** The number of groups. */
int NIC_Get_Total_Group_Num(void);
/** Copies the device of a group, or an empty text when there is no such group; returns 0. */
int NIC_Get_Dev_By_Group_Index(int group, char *buf, int size);
/** The first group whose device is `name`, else -1. Only groups 0 to 99 and names of up to 6 characters
 * are found. */
int NIC_Get_Group_Index_By_Dev_Name(const char *name);

/** With NULL, returns the stored bond count; otherwise fills the record and returns 0. */
int NIC_Get_Network_Conf(NIC_NETWORK_CONF *conf);
/** Fills the record of a group; 0, or -1 when the group has no device. */
int NIC_Get_Group_Conf(int group, NIC_GROUP_CONF *conf);
/** Copies the default-gateway device; 0, or -1 when it is not stored (the default is then in `buf`). */
int NIC_Get_Default_Gateway(char *buf, int size);
/** Fills the default-gateway policy; 0, or -1 for a NULL record. */
int NIC_Get_Gateway_Conf(NIC_GATEWAY_CONF *conf);

/** Stores the default-gateway device; 0 or -1. */
int NIC_Set_Default_Gateway(const char *dev);
/** Stores the policy, and the two gateways that are not empty; 0, or -1 when it cannot be stored. */
int NIC_Set_Gateway_Conf(const NIC_GATEWAY_CONF *conf);

/** Write a key of the main configuration; 1 when its old value differed and the new one was stored, else 0.
 */
int Diff_And_Set_Profile_String(const char *section, const char *key, const char *value);
int Diff_And_Set_Profile_Integer(const char *section, const char *key, int value);

/** Hands the address settings of one device to another, when the first has static or DHCP addresses, and
 * its IPv6 settings when they differ. Returns 0. */
int switch_dev_conf(const char *from_dev, const char *to_dev);

/** Writes the parts of `conf` that `mask` names (NIC_GROUP_SET_*) into the group's device; 1 when a stored
 * value changed, else 0. */
int NIC_Set_Group_Conf(int group, const NIC_GROUP_CONF *conf, int mask);
/** Writes the parts of `conf` that `mask` names (NIC_NETWORK_SET_*); with bonds and gateway together it
 * rebuilds the groups, moving address settings to the devices that now carry them. 1 when a stored value
 * changed, else 0. */
int NIC_Set_Network_Conf(const NIC_NETWORK_CONF *conf, int mask);

/** After interfaces were renamed at boot, moves the groups, bonds, default gateway and bridge entries
 * to their ports' new names. 0; -1, -2 or -3 when memory runs out. */
int NIC_Network_Boot_Rescan(void);
/** Stores the current MAC address of every interface whose address differs from the one in the disk copy of
 * the configuration; returns 0. */
int NIC_Check_All_Mac(void);

/* Service binding: which interfaces each service answers on. */

#define SERVBIND_PROTOCOL_COUNT 15
/** The names of the services, in the order of their numbers. */
extern const char *const g_servbind_protocol[SERVBIND_PROTOCOL_COUNT];
/** Returns g_servbind_protocol. */
const char *const *NIC_Get_SERVICE_BINDING_PROTOCOL_LIST(void);
/**
 * Gives each bond of `conf` the services of its members: it answers where a member answers, or where no
 * member has a say. Returns 0 when the file was written or binding is off, else a negative errno value.
 */
int NIC_Set_Service_Binding_Conf(const NIC_NETWORK_CONF *conf);

OSTRA_END_DECLS
