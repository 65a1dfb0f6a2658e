#pragma once

/* The FTP service, its configuration refresh, and the FTP permission tool. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** The lock file of the configuration refresh, held while it exists. */
extern const char ftp_conf_lock[];

/**
 * Start, stop or restart the server, through the cluster manager when the unit is in a cluster. Return the
 * manager's result, or the init script's raw wait status; 0 means success.
 */
int Start_Ftp(void);
int Stop_Ftp(void);
int Restart_Ftp(void);
/** Has the init script reconfigure the server; its raw wait status. */
int Reconfig_Ftp(void);

/** 1 unless the service is switched off ("Enable" is "FALSE"), else 0. */
int Is_Ftp_Enabled(void);
/** 1 when the server runs, else 0. */
int Is_Ftp_Started(void);
/**
 * Switches the service; when switching it on, also stores the "SSL MODE" bits and starts a server that is
 * not running. Returns 0 or the start or stop result, or -EIO when a setting cannot be stored.
 */
int Enable_Ftp(int enable, int ssl_mode);
/** Restores the factory settings, rewrites the configuration and restarts the server. Returns 1. */
int FTP_Reset(void);

/**
 * Brings the server up to date after shares, code pages or folder settings changed: through the permission
 * tool when it is installed, else by relinking the FTP root folder. Returns 0, also when another refresh
 * holds the lock; -1 when the tool cannot be run for want of a process or a pipe.
 */
int FTP_Create_Conf(void);
/** 0 when the lock was taken, -1 when it is held or cannot be made. */
int Lock_FTP_Conf(void);
/** Returns 0. */
int Unlock_FTP_Conf(void);
/** Has every server process reread its settings. Returns 0, or -1 when the processes cannot be listed. */
int ftp_send_signal(void);

/** What the permission tool tells of a remote account. */
typedef struct ZUFTP_PREVIEW {
    char account[256];
    char right[4];
    char detail[256];
} ZUFTP_PREVIEW;

/**
 * The FTP right that the permission tool gives account `index` of a user or group list, local or of the
 * domain, on a share. Returns 0 with it in `permission`, or -1.
 */
int zuftp_get_share_permission(int is_group, int is_domain, int index, const char *share, int *permission);
/** Has the permission tool give `name` the right `value` on a share. Returns 0, or -1. */
int zuftp_set_share_permission(int is_group, int is_domain, int index, const char *name, const char *share,
                               int value);
/** Fill `out`, a ZUFTP_PREVIEW, with the rights of a remote group or user. Return 0, or -1. */
int zuftp_get_remote_ftp_group_preview(int b, int is_domain, const char *name, int index, char *out);
/** The same for a remote user of `group_count` groups, whose names `groups` holds in fields of 257 bytes. */
int zuftp_get_remote_ftp_user_preview(int b, int group_count, const char *groups, int y, const char *name,
                                      int index, char *out);
/** The number of remote connections in `count`. Returns 0, or -1. */
int zuftp_get_remote_ftp_total(int *count);
/** Has the permission tool check a remote account's name. Returns 0, whatever the tool found, or -1 for a
 * NULL name. */
int zuftp_check_ftp_remote_name(const char *name);

OSTRA_END_DECLS
