#pragma once

/* The AFP file server: its settings and control, its configuration file and the content-search indexer. */

#include <ostra/decls.h>
#include <ostra/platform/shares.h>
#include <stdio.h>

OSTRA_BEGIN_DECLS

#define OSTRA_AFP_CONFIG "/etc/afp.conf"

/** Each 1 unless the switch is "FALSE" in any case; both are on when unset. */
int Is_Appletalk_Enabled(void);
int Is_Appletalk_DHX2_Enabled(void);
/** Switches the service and restarts or stops it; 0, -EIO when the switch was not stored, or -1. */
int Enable_Appletalk(int on);
/** Stores the DHX2 switch and restarts nothing; 1 on success, -EINTR when it was not stored. */
int Enable_Appletalk_DHX2(int on);
/** The global splice switch, 1 or 0; the setter returns the platform writer's result. */
int Is_AFP_Use_Splice(void);
int Enable_AFP_Use_Splice(int on);
/** The zone (default "*") into `buf`; 0, or -EINTR. */
int Get_Appletalk_Default_Zone(char *buf, int size);
/** 0, or -EIO when the zone was not stored. */
int Set_Appletalk_Default_Zone(const char *zone);

/** 1 when the server runs, else 0. */
int is_appletalk_started(void);
int Is_Appletalk_Started(void);
/**
 * Restart, stop or reload the service; 1 on success, else 0. Without a cluster the restart runs in the
 * background.
 */
int restart_appletalk(void);
int Restart_Appletalk(void);
int stop_appletalk(void);
int Stop_Appletalk(void);
int reload_appletalk(void);
/** Called when the system's code page changes: the server needs nothing, so this returns 0. */
int set_appletalk_codepage(const char *code_page);
/** Removes the servers' per-folder databases, unless they are to be kept; returns 0. */
int AFP_Reset_AppleDB(void);

/** 1 when the content-search package is switched on, else 0. */
int Is_ZSpotlight_Enabled(void);
/** Have the indexer reset its database, restart, pause or resume; 1 on success, else 0. */
int Tracker_Reset_DB(void);
int Tracker_Restart(void);
int Tracker_Pause(void);
int Tracker_Resume(void);
/** Has the indexer index `folder` again; 0, or -1 for NULL or when the tool failed. */
int Tracker_Reset_Folder(const char *folder);

/** Writes the whole server configuration to `path`, mode 0600; 0, or -1 when it cannot be written. */
int Create_AFP_Conf(const char *path);
/** Regenerates /etc/afp.conf and has the server reload it; 1 when it was reloaded, else 0. */
int Reconfig_AFP(void);
/** Writes the fixed global lines; returns 0. */
int write_afp_conf_global(FILE *stream);
/** Writes the directory-service lines; 0, or -1 for NULL or an unreadable secret. */
int write_afp_ldap_conf(FILE *stream);
/** Writes `key = "a","b"` for a list of accounts; the number of names, or -1 for a name with a quote. */
int write_afp_acl(FILE *stream, const char *key, const SMB_USER_INFO *names);
/** The path of the share named "homes", or NULL. */
const char *get_home_folder_path(const SMB_SHARE_INFO *shares);
/** Decodes the mount table's "\0nn" escapes in place; the text, or NULL for another backslash. */
char *unescape_octal_path(char *text);
/** Writes a volume's database lines; 1 when it is searchable, 0 when read-only, -1 for NULL. */
int write_afp_volume_db(FILE *stream, const char *path, const char *scheme);

OSTRA_END_DECLS
