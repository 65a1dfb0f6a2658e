#pragma once

/*
 * The DDNS client: the account and options in section "DDNS" of the main configuration file, the working
 * copy "/var/ddns_tmp.conf" that the update scripts read and fill with their status, the crontab lines of the
 * daily update and of the external-address check, and the provider clients (No-IP for server type 5, the
 * selfhost updater for 9; the generic update scripts serve every other type).
 *
 * Text getters take (buffer, size) and return the profile accessor's result: the value's length. Setters
 * return non-zero when the value was stored, 0 when not (also for NULL or a line break).
 */

#include <ostra/decls.h>
#include <stddef.h>

OSTRA_BEGIN_DECLS

/** The settings that callers pass whole; the display texts are filled by Get_DDNS_Info only. */
typedef struct DDNS_INFO {
    int support;
    int enable;
    int wildcard;
    int backup_mx;
    int ddns_type;
    int server_type; /**< 5 the No-IP client, 9 the selfhost updater, others the generic scripts */
    char user_name[256];
    char password[256]; /**< in clear */
    char host_name[256];
    char mx[256];
    char device[32];
    char config_file[256];
    char ip[56];           /**< the last external address */
    char last_update[257]; /**< date and time of the last update */
    int response;          /**< the update server's last response */
    char last_check[257];  /**< time of day of the last address check, or "--" */
    char next_check[257];  /**< time of day of the next one, or "--" */
    int alt_port;
    int use_local_ip; /**< 1: the WAN interface's own address instead of the external one */
    int check_minutes;
} DDNS_INFO;

/** 1 or 0. */
int Is_DDNS_Support(void);
int Is_DDNS_Enable(void);
int Is_Wildcard_Support(void);
int Is_DDNS_BackupMX(void);
/** Store "TRUE" for 1 and "FALSE" for anything else. */
int Wildcard_Support(int value);
int DDNS_BackupMX(int value);

int Get_DDNS_User_Name(char *buffer, int size);
int Get_DDNS_Host(char *buffer, int size);
int Get_DDNS_MX(char *buffer, int size);
/** The interface; "eth0" when unset. */
int Get_DDNS_Device(char *buffer, int size);
/** The update scripts' configuration; "/etc/ddns_update.conf" when unset. */
int Get_DDNS_Config_File(char *buffer, int size);
int Get_DDNS_IP_Address(char *buffer, int size);
int Set_DDNS_User_Name(const char *text);
int Set_DDNS_Host(const char *text);
int Set_DDNS_MX(const char *text);
int Set_DDNS_Device(const char *text);
int Set_DDNS_IP_Address(const char *text);
/** The provider variant, the provider and the minutes between external-address checks. */
int Get_DDNS_Type(void);
int Get_DDNS_Server(void);
int Get_DDNS_Check_IP(void);
int Set_DDNS_Type(int type);
int Set_DDNS_Server(int type);
int Set_DDNS_Check_IP(int minutes);

/**
 * The account password in clear, cut to the buffer. A password that an older release stored in clear is
 * moved to its encoded key on the way (and stays where it was when it cannot be encoded). Empty when there
 * is none or it cannot be decoded. 0, or -1 for a NULL buffer or a size below 1.
 */
int Get_DDNS_User_Password(char *buffer, int size);
/** Stores the password encoded and removes any clear one: 1, or 0 for NULL or when it cannot be stored. */
int Set_DDNS_User_Password(const char *text);

/** 14 when the user name is empty, 15 the password, 16 the host name; else 0 (also -1 for NULL). */
int Check_DDNS_Info(const DDNS_INFO *info);
/**
 * Fills the record from the main file and the display texts and response from the working copy (a check
 * time "--" stays "--"). 1, or 0 for NULL.
 */
int Get_DDNS_Info(DDNS_INFO *info);
/**
 * Fills the record from the working copy, "Alt Port" and "Use Local IP" from the main file; the display
 * texts are left alone. 1, or 0 for NULL.
 */
int Get_DDNS_TEMP_Info(DDNS_INFO *info);
/**
 * Writes the record into the working copy in one replacement, the password encoded, "Alt Port" only when
 * above 0 and "Use Local IP" only when non-zero. 1, or 0 when nothing was written (NULL, a text without its
 * NUL or with a line break, an encoding or a write that failed).
 */
int Set_DDNS_TEMP_Info(const DDNS_INFO *info);
/**
 * Writes the account and options back into the main file in one replacement. 0; when that fails, the code
 * of the first field that could not be stored: user name -EINTR, password -EIO, host -ENXIO, wildcard
 * -E2BIG, MX -ENOEXEC, backup MX -EBADF, device -ECHILD, DDNS type -EAGAIN, server type -ENOMEM, address
 * -EFAULT, check minutes -ENOTBLK (and -EINTR for NULL or a failed replacement).
 */
int Restore_DDNS_Info(const DDNS_INFO *info);

/**
 * Switches DDNS off (0: the crontab lines removed, the selfhost updater taken offline or the No-IP daemon
 * stopped) or on (1: the crontab lines installed and an update run). Returns the update's result code when
 * it failed, which leaves DDNS as it was before; else 0. Any other `on` does nothing and returns 0.
 */
int Enable_DDNS(int on);
/**
 * Saves the settings and, when they or the external address changed, runs an update with them. A record
 * whose enable is not 1 switches DDNS off and only fills the working copy (0). Returns 14, 15 or 16 for a
 * missing user name, password or host; -EACCES (-13) when the stored settings cannot be read; a field's code
 * of Restore_DDNS_Info (or -ENOTBLK for "Alt Port", -EBUSY for "Use Local IP") when it cannot be stored; 0
 * when nothing changed or the update succeeded; else the update's code, with the previous settings put back.
 */
int Set_DDNS_Info(DDNS_INFO *info);

OSTRA_END_DECLS

#ifdef __cplusplus
static_assert(offsetof(DDNS_INFO, user_name) == 24 && offsetof(DDNS_INFO, device) == 1048 &&
              offsetof(DDNS_INFO, config_file) == 1080 && offsetof(DDNS_INFO, ip) == 1336 &&
              offsetof(DDNS_INFO, last_update) == 1392 && offsetof(DDNS_INFO, response) == 1652 &&
              offsetof(DDNS_INFO, last_check) == 1656 && offsetof(DDNS_INFO, next_check) == 1913 &&
              offsetof(DDNS_INFO, alt_port) == 2172 && sizeof(DDNS_INFO) == 2184);
#endif
