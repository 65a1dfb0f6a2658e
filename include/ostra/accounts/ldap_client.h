#pragma once

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** The settings of the LDAP client. */
typedef struct {
    char host[128]; /**< the server's name or address, perhaps with ":" and a port */
    int ssl;        /**< 0 plain LDAP, 1 LDAP over TLS, 2 plain LDAP upgraded with start-TLS */
    char base[128]; /**< the search base */
    char rootbindn[138];
    char password[65]; /**< the bind password, in clear; never kept in the settings */
    char nss_base_passwd[128];
    char nss_base_shadow[128];
    char nss_base_group[128];
    int encrypt;
    char local_sid[128]; /**< the SMB server's local SID, as `net getlocalsid` prints it after its ':' */
    char nss_map_uidNumber[64];
    int hash_uidNumber;
    char nss_map_gidNumber[64];
    int hash_gidNumber;
} LDAP_INFO;

/** 1 when the unit takes accounts from an LDAP directory, else 0. */
int Is_LDAP_Enable(void);

/** Fills `info` with the settings, the bind password and the local SID. Returns 0, or -1 for a NULL `info`.
 */
int Get_LDAP_Info(LDAP_INFO *info);
/** Stores the settings of `info`, but not its password or SID. Returns 0, or -1 when `info` is NULL, a text
    lacks its NUL or holds a line end, or the settings cannot be written. */
int Set_LDAP_Info(const LDAP_INFO *info);

/** Mode 1 switches the client on with `info`: writes the name service's configuration and the bind
    password, stores the settings, switches the SMB server's LDAP authentication by `samba_auth` and starts
    the client. Mode 0 switches it off; other modes only mark it on. Returns 0; -EIO when the switch cannot
    be written; -1 when `info` is NULL in mode 1, holds a text that cannot be written, or the configuration
    cannot be written (the switch then stays on). */
int Enable_LDAP(int mode, LDAP_INFO *info, int samba_auth);
/** Points the SMB server's password database at the directory of `info`, or back at its own file when `on`
    is 0 (`info` may then be NULL). Returns 0, or -1 when `info` is NULL or holds a line end while `on`. */
int Enable_LDAP_Samba_Auth(int on, LDAP_INFO *info);
/** 1 when the SMB server's password database is not its own file, else 0. */
int Is_LDAP_Samba_Auth_Enable(void);
/** Puts the bind password into `out`, of at least 65 bytes. Returns 0, or -1 when there is none or it cannot
    be read. */
int get_ldap_root_pass(char *out);
/** Asks the server at `host` under `base`: -1 when the client is off, 1 when the server cannot be reached,
    2 when it refuses the bind DN and password, else 0. */
int Get_LDAP_Status(const char *host, const char *base);

/** The kind of directory: 3 for a Domino-type one, else an ordinary LDAP server (default 2). The setter
    returns non-zero when it stored the kind. */
int Set_LDAP_Server_Type(int type);
int Get_LDAP_Server_Type(void);

/** The remote unit's LDAP server and domain, kept for the management interface. The setters return non-zero
    when they stored the text; the getters the length copied into `buf`. */
int Set_Remote_NAS_LDAP_Server_Host(const char *host);
int Get_Remote_NAS_LDAP_Server_Host(char *buf, int size);
int Set_Remote_NAS_LDAP_Server_Domain(const char *domain);
int Get_Remote_NAS_LDAP_Server_Domain(char *buf, int size);

OSTRA_END_DECLS
