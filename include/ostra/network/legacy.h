#pragma once

/* The older per-port settings and live queries, addressing the ports "eth0" to "eth7" by index. */

#include <ostra/decls.h>
#include <stdint.h>

struct sockaddr_in;

OSTRA_BEGIN_DECLS

/** One port, as configured or as it runs. */
typedef struct NETWORK_INTERFACE_CONFIG {
    char name[17]; /**< "eth0" to "eth7", or "bond0" */
    uint32_t use_dhcp;
    char mac[18];
    char ip[16];
    char netmask[16];
    char gateway[16];
    char broadcast[16];
} NETWORK_INTERFACE_CONFIG;

/** "eth0" to "eth7" for index 0 to 7, cut to `len` bytes; 0, or -ENOENT (also for no buffer). */
int Get_Network_Interface_Name(int index, char *dst, int len);
/** 1 with `count` set from the stored number of ports; 0 with `count` untouched when it is not set. */
int Get_Network_Interface_Number(int *count);
/** The port's configured settings; 0, or -ENOENT for an index outside 0 to 7. */
int Get_Network_Interface_Config(int index, NETWORK_INTERFACE_CONFIG *cfg);
/**
 * Stores the record in the section `name`, a broadcast of "0.0.0.0" being derived from address and mask;
 * with `apply` it also restarts the network and redraws the front panel. 0, or -EIO.
 */
int Set_Network_Interface_Config(NETWORK_INTERFACE_CONFIG *cfg, int apply);
/** 1 unless the port's section says it was never configured; 0 for an index outside 0 to 7. */
int Is_Network_Interface_Configured(int index);
/** The WINS server into `wins`; -EINTR when it is not set or there is no buffer, else 0. */
int Get_WINS_Server_IP(char *wins, int size);
/** Stores the WINS server and hands it to the SMB configuration; 0, or -EIO. */
int Set_WINS_Server_IP(const char *wins);

/** 1 when eth0 is known to ifconfig, else 0. */
int Is_Network_Started(void);
/** Restarts the network; the init script's raw wait status. */
int Restart_Network(void);
/** Names the active port while bonding is off: eth1 when eth0 is down, else eth0. Returns 0. */
int Get_Network_Standalone_Interface(NETWORK_INTERFACE_CONFIG *cfg);
/**
 * The live addresses of the active LAN device (bond0 while bonding is on); `index` is not used. 0 when it
 * holds an IPv4 address; -1 when it holds none, is down or cannot be queried.
 */
int Get_Network_Interface_Volatile(int index, NETWORK_INTERFACE_CONFIG *cfg);
/** The live MAC of port `index` into `mac`, zeroed over `size` bytes first; 0, or -1 without a buffer. */
int Get_Network_Interface_MAC_Address(int index, char *mac, int size);
/** 0x8169 when the board carries that network chip, else 0x1000. */
int Get_Network_chipset(void);
/**
 * Live query of the device `cfg->name`: the number of IPv4 address entries when the device is up, -1 when
 * it is down or a query failed. Fields it does not reach keep their values. Calls from several threads take
 * turns at the shared query socket.
 */
int print_if(NETWORK_INTERFACE_CONFIG *cfg);
/** The number of routes of `dev` that have a gateway; `gw` gets the last one's. */
int Get_Gateway_Addr(const char *dev, struct sockaddr_in *gw);
/** Makes the shared query socket one of `family`. */
void getsock(int family);
/** Writes `text` and a line feed to standard error; the result of that write. */
int err1(int code, const char *text);

/** The address under which /etc/hosts knows the server; 1, or 0 with "169.254.100.100". */
int Get_LAN_IP_By_Hostname(char *ip);
/** The server's IPv4 address through the resolver; 1, or 0 with "169.254.100.100" (cut to `size`). */
int Get_LAN_IP_By_Hostname_Ex(char *ip, int size);

OSTRA_END_DECLS
