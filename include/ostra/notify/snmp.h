#pragma once

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

enum { SNMP_TRAP_HOSTS = 3 };

/** Levels of alerts sent to a trap host, as bits of its event mask. */
enum { SNMP_EVENT_INFORMATION = 1, SNMP_EVENT_WARNING = 2, SNMP_EVENT_ERROR = 4 };

/** A trap host and the levels of alerts that it is sent. */
typedef struct SNMP_TRAP_ENTRY {
    unsigned int event_mask;
    char host[32]; /**< an address or a host name */
} SNMP_TRAP_ENTRY;

/** The SNMP agent's settings. */
typedef struct SNMP_CONFIG {
    unsigned int service_enable;
    unsigned int listen_port;
    char community[64];      /**< of traps and, for versions 1 and 2, of read access */
    unsigned int trap_count; /**< always 3 when read */
    SNMP_TRAP_ENTRY traps[SNMP_TRAP_HOSTS];
    unsigned int version;       /**< 1, 2 or 3 */
    unsigned int auth_type;     /**< SNMPv3: 0 none, 1 authentication, 2 authentication and privacy */
    char user[256];             /**< SNMPv3 user */
    unsigned int auth_protocol; /**< 0 MD5, 1 SHA */
    char auth_key[65];
    unsigned int priv_protocol; /**< 0 DES */
    char priv_key[65];
    unsigned int notify_type; /**< SNMPv3: 1 traps with the agent's engine id, else informs */
} SNMP_CONFIG;

/** 1 when the SNMP agent is on, else 0. */
int Is_SNMP_Enable(void);
/** Stores the agent's switch; 0, or -1 when it cannot be written. Disable_SNMP also stops the agent, and
 * gives -1 when that fails. */
int Enable_SNMP(void);
int Disable_SNMP(void);
/** Run the agent's init script; 0, or -1 when it fails. */
int Start_SNMP_Service(void);
int Stop_SNMP_Service(void);
int restart_snmpd(void);

/** The switch that callers keep for traps; the writers return non-zero when it was written. */
int Is_SNMPTrap_Enable(void);
int Enable_SNMPTrap(void);
int Disable_SNMPTrap(void);
/** Stores the trap community and the older single trap host; 0, or -EIO. */
int Set_SNMPTrap_Conf(const char *community, const char *host);
/** Fills two buffers of 128 bytes; 0, or -1 for a NULL buffer. */
int Get_SNMPTrap_Conf(char *community, char *host);

/**
 * Sets the agent's contact, location and read community in its configuration file; 0, or -1 (also for a
 * community with a blank, a tab, '"' or a backslash, or any text with a line break).
 */
int Set_SNMP_Conf(const char *community, const char *contact, const char *location);
/** Fills three buffers of 128 bytes from the agent's configuration file; 0, or -1 when one is missing. */
int Get_SNMP_Conf(char *community, char *contact, char *location);

/** Fills the record from the settings; 0, or -1 for a NULL record. */
int Get_SNMP_Config(SNMP_CONFIG *config);
/**
 * Stores the settings, regenerates the agent's files and restarts or stops the agent when that changed
 * anything. Returns 0, -EIO when a setting cannot be written, or -1 when the agent's files cannot be written
 * or the record holds what they cannot: a blank, tab, '"' or backslash in the community or the user, a '"'
 * or backslash in a key, a line break anywhere, or a protocol without a name.
 */
int Set_SNMP_Config(const SNMP_CONFIG *config);

/** Copies the agent's configuration file to /tmp/snmpd.conf, or back; the status of the copy (0 when it
 * succeeded, also when there is nothing to back up). */
int Backup_SNMP_Config(void);
int Restore_SNMP_Config(void);

/** The agent's engine id; 0, -6 when none is known, or -EL3RST when the agent's state cannot be read. */
int Get_SNMP_Engine_ID(char *buffer, int size);
/** Publishes the MIB file for download and writes its web path into `buffer`; the status of the link. */
int Get_ZAVO_MIB_Filename(char *buffer, int size);

/**
 * Sends an alert of a level (0 information, 1 warning, 2 error) to the trap hosts whose mask holds it;
 * SNMPv3 informs are sent by a child process in the background. Returns 0 (also when the agent is off),
 * -EINVAL for another level, -EIDRM when traps need an engine id and none is known, or -1 for a version or
 * security level without a trap form.
 */
int SNMPTrap_Send_Alert(const char *message, int level);

OSTRA_END_DECLS
