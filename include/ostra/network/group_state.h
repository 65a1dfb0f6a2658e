#pragma once

/* What the network groups are doing now, read from the kernel and the network manager's state. */

#include <ostra/decls.h>
#include <stdint.h>

OSTRA_BEGIN_DECLS

/** The live state of a group device. */
typedef struct NIC_GROUP_INFO {
    char dev[17]; /**< what carries the addresses: a virtual switch, the VLAN interface or the device */
    int link;     /**< 0 down, 1 up, 2 the members of a bond disagree */
    char hwaddr[18];
    char ip[16];
    char netmask[16];
    char gateway[16];
    char conf_gateway[16]; /**< what the network manager configured */
    char dhcp_server[16];
    int mtu;
    int speed; /**< Mb/s, 0 when the driver does not tell */
} NIC_GROUP_INFO;

/**
 * Traffic counters of "bond0" when `bonded` is set, else of "eth0" (index 0) or "eth1" (index 1).
 * Other indexes, and missing counters, count 0.
 */
int64_t Get_TX_Packet(int bonded, int index);
int64_t Get_RX_Packet(int bonded, int index);
int64_t Get_TX_Bytes(int bonded, int index);
int64_t Get_RX_Bytes(int bonded, int index);
/** Sent and received errors together. */
int64_t Get_ERR_Packet(int bonded, int index);

/** Copies at most four digits of the device's MTU into `out` (5 bytes): 0 when the kernel told it, -1 when
 * the configured one was taken. */
int NIC_Get_Now_MTU(const char *dev, char *out);
/** The speed in Mb/s of a group's device, with its link (0, 1, or 2 for a bond whose members disagree);
 * -1 when the group has no device. */
int NIC_Get_Group_Status(int group, int *link);
/** Fills the live state of a group's device; as NIC_Get_Group_Info_By_Dev, or -1 without a device. */
int NIC_Get_Group_Info(int group, NIC_GROUP_INFO *info);
/** Fills the live state of a device; 0 when what carries its addresses is up, else -1. */
int NIC_Get_Group_Info_By_Dev(const char *dev, NIC_GROUP_INFO *info);
/** The group that holds physical interface `lan`, with its device in `out`; -1 and an empty `out` when none
 * does. A number beyond the interfaces stands for interface 0. */
int NIC_Get_Interface_By_Lan_Number(int lan, char *out, int size);

/** The device stacked on top of `dev`, the one below it, and its bond master: 0 when one was found, else -1
 * with `dev` itself in `out`. */
int NIC_Get_Top_Dev_Name(const char *dev, char *out, int size);
int NIC_Get_Base_Dev_Name(const char *dev, char *out, int size);
int NIC_Get_Bond_Master_Name(const char *dev, char *out, int size);

/** 1 when the device is in use and switched off, else 0. */
int NIC_Get_Dev_Disabled(const char *dev);
/** Switches a device off or on; 0, -1 for NULL or a failed write, -ENOENT for a device that is not in use. */
int NIC_Set_Dev_Disabled(const char *dev, int on);
/** Tells the network manager its mode (1, or 0 to reconfigure now); 0, or -1 on failure or another mode. */
int NIC_Set_Net_Running_Mode(int mode);
/** 1 when the network manager's last test reached the internet through the default gateway, else 0. */
int NIC_Is_Default_Gateway_Connected_To_Internet(void);

/** The warning when the members of a bond lose their link unevenly: for the unit, and for bond<bond>.
 * The setters return 1 when stored, else 0. */
int is_warn_of_lost_for_port_truking(void);
int set_warn_of_lost_for_port_truking(int on);
int is_warn_of_lost_independent(int bond);
int set_warn_of_lost_independent(int bond, int on);

OSTRA_END_DECLS
