#pragma once

/*
 * The uninterruptible power supply: its settings, the files of its daemons, switching it, and the state of
 * mains power and battery. The UPS is named "zavoups" to its daemons.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

enum { UPS_DAEMON_NUT = 1, UPS_DAEMON_SNMP = 2, UPS_DAEMON_APCUPSD = 3 };
enum { UPS_CLIENT_COUNT = 20 };

typedef struct UPS_INFO {
    int support;
    int enable;
    char ups_type[80];
    int shutdown_in;
    char valid_com[8];
    int power_status;
    int battery_status;
    int daemon_type;
    char ups_ip[30];
    char power_loss_mode[16];
    int standby_in;
    int network_server_enabled;
    char community[128];
} UPS_INFO;

/** A network client that may use the unit's UPS. */
typedef struct UPS_CLIENT_SLOT {
    int number; /**< 1 to 20 */
    char ip[32];
} UPS_CLIENT_SLOT;

/** 1 when the model supports a UPS, or one on that line, else 0. */
int Is_UPS_Support(void);
int Has_Serial_UPS_Support(void);
int Has_SNMP_UPS_Support(void);
int Has_USB_UPS_Support(void);
/** Always 1. */
int Is_UPS_Enable(void);
/** The stored UPS_DAEMON_ type. */
int Get_Daemon_Type(void);
/** 1 when the unit serves its UPS to network clients, else 0. */
int Is_Network_UPS_Server_Enable(void);

/** The setters return non-zero when the value was stored, else 0, unless they say otherwise. */
int Set_UPS_IP(const char *ip);
/** The same key as Set_UPS_IP. Returns 0, or -EIO. */
int Set_UPS_Server_IP(const char *ip);
/** Returns 0, or -EIO. */
int Enable_Network_UPS_Server(int on);
int Set_Power_Loss_Mode(const char *mode);
int Set_UPS_Type(const char *type);
int Set_UPS_Shutdown_In(int minutes);
int Set_UPS_Standby_In(int minutes);
int Set_UPS_Community(const char *community);
/** 1 OK, 0 failed or low, anything else unknown. */
int Set_Power_Status(int value);
int Set_Battery_Status(int value);

/** Fills the 20 slots with the allowed network clients. Returns 0, or -1 for NULL. */
int Get_UPS_CLient_IP(UPS_CLIENT_SLOT *slots);
/**
 * Allows these clients in the UPS server's file and stores them. Returns 0, or -1 when an address does not
 * fit the file or the file cannot be rewritten.
 */
int Set_UPS_Client_IP(const UPS_CLIENT_SLOT *slots, int n);
/** Returns 0, or -1 for NULL. */
int Get_UPS_Info(UPS_INFO *info);

/** Switches UPS support and its daemons. Returns 0, or -EIO when the switch cannot be stored. */
int Enable_UPS(int on);
/** Switches UPS support and starts or stops `script`. Returns 0, or -EIO when the switch cannot be stored. */
int S_Enable_UPS(int on, const char *script);
/** The same with the SNMP UPS's script. */
int Enable_SNMP_UPS(int on);
/**
 * With 1, points the UPS monitor at this unit or at the UPS server; otherwise restores the server's factory
 * client file. Returns 0, or -1 when a file cannot be read or written.
 */
int Enable_UPSMON(int on);
/** 1 when this unit drives the UPS itself, else 0; the finding is stored. */
int Is_UPS_Server_Mode(void);
/** The exit status of reloading the UPS server. */
int Reload_UPS_Daemon(void);
/** 1 when the UPS driver answers, else 0. */
int Is_UPS_Driver_Running(void);
/** Stores the daemon type; for USB UPSs run by the APC daemon, it also points that daemon at USB first. */
int Set_Daemon_Type(int type);
/**
 * Stores the daemon type; for an SNMP UPS it also points the APC daemon at the UPS address of `info` and
 * returns the result of the last key set, -1 when that address holds ":" or a line break.
 */
int Set_APC_Snmp_Conf(int type, const UPS_INFO *info);
/**
 * Mode 1 sets a key of the APC daemon's file, and installs it; mode 0 reads the rest of the key's line,
 * line feed included, into `value`. Returns 0, or -1.
 */
int rw_apcupsd_conf(const char *key, char *value, int mode);

/** 1 on mains power, 0 on battery or failed, -1 unknown. */
int Get_Power_Status(void);
/** 1 good, 0 low, -1 unknown. */
int Get_Battery_Status(void);
/** The value of a status key, line feed included, into a buffer of 256 bytes. Returns 0, or -1. */
int get_nutaccess_status(const char *key, char *value);
int get_apcaccess_status(const char *key, char *value);

OSTRA_END_DECLS
