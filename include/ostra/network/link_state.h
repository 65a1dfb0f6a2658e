#pragma once

/* Live link facts of the ports, the connection state of an interface, and the WLAN settings. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** The settings of the WLAN card. */
typedef struct WLAN_DATA {
    int enabled;
    char ssid[64];
    int channel;
    int rts_threshold;
    int fragment_threshold;
    int wep_encryption;
    int wep_default_key_id;
    char keys[4][64];
} WLAN_DATA;

/** Carrier of the port behind a selector: 1 link, 0 none or not a port, -1 when no socket can be had. */
int eth_port_link(int selector);
/** Connection state of an interface: 1 connected, 2 still obtaining an address, 3 without an address. */
int NIC_Get_Status(int selector);
/** Nominal speed of a port in Mb/s (0 when unknown); -1 for a device that is not one of the four ports. */
int NIC_Get_Interface_Type(const char *dev);
/** Current speed of a device in Mb/s (0 when unknown); `link` gets 1 when it has link, else 0. */
int NIC_Get_Interface_Status(const char *dev, int *link);
/** Fills the record from the configuration; 0 for a NULL record, else 1. */
int Get_WLAN_Data(WLAN_DATA *data);
/**
 * Stores the record, the keys encoded; numbers keep at most seven digits, which are also put back into the
 * record. 1, or 0 for a NULL record, a negative number (nothing is written then) or a failed write.
 */
int Set_WLAN_Data(WLAN_DATA *data);
/**
 * Writes a non-negative number in base 0 binary, 1 octal, 2 decimal or 3 hexadecimal; returns 1. A negative
 * number gives the empty text and 0.
 */
int Int2Str(int value, char *out, int size, int base);

OSTRA_END_DECLS
