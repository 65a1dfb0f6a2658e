#pragma once

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** The settings of the unit's own directory server. */
typedef struct {
    char fqdn[512];
    char base[512];
    char rootdn[512];
    char rootpw[512]; /**< in clear; stored encoded */
    char provider[512];
    char SSLProtocol[5];
    char MaxSSLProtocol[5]; /**< read from the system's settings, never written here */
} LDAP_SERVER_INFO;

/** The periodic export of the directory's database. */
typedef struct {
    short frequency; /**< 0 to 6: the weekday, 0 Sunday; 7: every day */
    short start;     /**< the hour */
    char destination[512];
    int overwrite;
    int create_new_file;
} LDAP_EXPORT_DB_INFO;

/** 1 when the directory server is on, else 0. */
int Is_LDAP_Server_Enable(void);
/** Fills `info`. Returns 0, or -1 for a NULL `info`. */
int Get_LDAP_Server_Info(LDAP_SERVER_INFO *info);
/** Stores the settings of `info`, the password encoded. Returns 0, or -1 when `info` is NULL, a text lacks
   its NUL or holds a line end, or the settings cannot be written. */
int Set_LDAP_Server_Info(const LDAP_SERVER_INFO *info);
/** Sets the suffix, root DN and root password of the server's configuration. Returns 0, or -1. */
int Set_LDAP_Server_Conf(const LDAP_SERVER_INFO *info);
/** The same, also pointing the database at `directory` when it is given. When `tmp_path` is given the
    configuration stays unchanged and the new text is left in a file whose path, for the caller to free, is
    put there. Returns 0, or -1 when a text holds a line end, the password cannot be hashed or the
    configuration cannot be read or written; no file is left then. */
int Set_LDAP_Server_Conf_Temp(const LDAP_SERVER_INFO *info, const char *directory, char **tmp_path);
/** Writes the base DN of the domain `fqdn` ("dc=" of each label, joined by ',') into `out`, cut to `size`
    bytes; `fqdn` is cut into its labels. Returns 0, or -1 when `fqdn` or `out` is NULL or `fqdn` is longer
    than `size`. */
int Parse_Base_DN_From_Fqdn(char *fqdn, char *out, int size);

/** 1 when the database is exported periodically, else 0. */
int Is_Export_LDAP_DB_Enable(void);
/** Switches the export; off also removes its crontab line. Returns 0 when it already was so, else non-zero
    when the switch was stored and 0 when not. */
int Enable_Export_LDAP_DB(int on);
/** Stores the export's schedule and folder and writes its crontab line. Returns 0, or -1 when `info` is
    NULL, its frequency is outside 0 to 7, its hour outside 0 to 23, its destination holds a line end or the
    settings cannot be written. */
int Set_Export_LDAP_DB_Info(const LDAP_EXPORT_DB_INFO *info);
/** Fills `info`; an unset destination is the path of the Public share. Returns 0, or -1 for NULL. */
int Get_Export_LDAP_DB_Info(LDAP_EXPORT_DB_INFO *info);

OSTRA_END_DECLS
