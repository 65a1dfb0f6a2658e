#pragma once

/* The TFTP server: its settings in section "TFTP Server" and its configuration file /etc/opentftpd.ini. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** The resolved configuration. Callers allocate it; the layout is fixed. */
typedef struct TFTP_CONF {
    int Enable;
    int Port;
    int AllowedMode; /**< 1: only the address range may connect */
    int SaveLog;
    int EnabledFlag;
    int Write;
    int Overwrite;
    char Home[1024]; /**< the served folder */
    char Log[1024];
    char StartRange[16];
    char EndRange[16];
} TFTP_CONF;

enum { TFTP_RANGE_START = 0, TFTP_RANGE_END = 1 };

/** 1 when the server is switched on, else 0. */
int Is_TFTP_Enable(void);
/** The settings, with their defaults: port 69, allowed mode 0, log 0, read 1, write 0, overwrite 0. */
int Get_TFTP_PORT(void);
int Get_TFTP_Allowed_mode(void);
int Get_TFTP_save_log(void);
int Get_TFTP_Read(void);
int Get_TFTP_Write(void);
int Get_TFTP_Overwrite(void);
/** Store them. Return 1, or 0 when the write failed. */
int Set_TFTP_PORT(int port);
int Set_TFTP_Allowed_mode(int mode);
int Set_TFTP_save_log(int on);
int Set_TFTP_Read(int on);
int Set_TFTP_Write(int on);
int Set_TFTP_Overwrite(int on);

/** Zeroes the buffer and copies an end of the allowed range ("0.0.0.0" when unset). Returns the length left
 *  in the buffer, or -1 for another `which`. */
int Get_TFTP_Range(int which, char *buffer, int size);
/** Returns 1, 0 when the write failed, and 0 for another `which`. */
int Set_TFTP_Range(int which, const char *address);

/** Zero the buffer and copy the share and the folder inside it that are served or hold the log ("" when
 *  unset). Return the length left in the buffer, or -1 when there is none. */
int Get_TFTP_HOME(char *buffer, int size);
int Get_TFTP_HOME_subfolder(char *buffer, int size);
int Get_TFTP_LOG(char *buffer, int size);
int Get_TFTP_LOG_subfolder(char *buffer, int size);
/** Return 1, or 0 when the write failed. */
int Set_TFTP_HOME(const char *share);
int Set_TFTP_HOME_subfolder(const char *folder);
int Set_TFTP_LOG(const char *share);
int Set_TFTP_LOG_subfolder(const char *folder);

/** Fills the record from the settings, resolving the shares to their folders. Without an allowed range the
 *  stored range is erased. */
void read_tftp_conf(TFTP_CONF *conf);
/** Writes /etc/opentftpd.ini. Returns 0, or 2 when it cannot be written. */
int create_tftpd_conf(TFTP_CONF conf);
/** Switches the server and starts or stops it. Returns 0, or -EIO. */
int Enable_TFTP(int enable);
/**
 * Rewrites the configuration and restarts the server, or stops it when it is off or its folder is not a
 * folder of a share. Returns 1 when the server is switched on and was restarted, else 0.
 */
int Reload_TFTP_Config(void);

/** 1 when the server runs, else 0. */
int is_tftp_started(void);
/** Return 1 when the init script succeeded, else 0. */
int restart_tftp(void);
int stop_tftp(void);

OSTRA_END_DECLS
