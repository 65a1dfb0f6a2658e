#pragma once

/*
 * The SMB server in a Windows network: standalone, NT domain member or Active Directory member, and the
 * organisational units of the directory that it may be limited to.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

enum { SMB_ALONE = 0, SMB_NT_CONTROLLER = 1, SMB_DOMAIN = 2, SMB_ADS = 3 };

/** The domain controller's address could not be resolved, or it refused the account. */
enum { SMB_KDC_UNRESOLVED = 221, SMB_KDC_REFUSED = 222 };

/**
 * Joins or leaves a domain with the setup script: mode 0 standalone, 2 NT domain, 3 Active Directory.
 * Returns the script's exit status, 221 or 222 for the errors above in mode 3, 0 for mode 1, else 1.
 */
int Run_Samba3(int mode, const char *first, const char *domain, const char *user, const char *password,
               const char *workgroup, const char *last);
/** The error that the last join logged: 221, 222, or -1 for none. */
int parsing_ad_error(void);

/** Sets `*type` to the security type when it is known; returns the reader's result, negative on failure. */
int Get_MS_Server_Type(int *type);
/** Changes nothing: 0 for a type 0 to 3, else -1. */
int Set_MS_Server_Type(int type);

/** Copy the realm or the workgroup into `buf` (257 bytes); return the reader's result. */
int Get_Samba3_Domain_Name(char *buf);
int Get_Samba3_Workgroup_Name(char *buf);
/** These change nothing and return 0: the setup script sets the names. */
int Set_Samba3_Domain_Name(const char *name);
int Set_Samba3_Workgroup_Name(const char *name);
/** Copies the short name of the domain controller, or an empty text; returns the reader's result. */
int Get_Samba3_Srv_Name(char *buf);
/** Copies the separator of domain and account names; returns the reader's result. */
int Get_Samba3_Winbind_Separator_Name(char *buf);
/** Makes the separator "+" (mode 1) or a backslash, and has the services follow; 0 or -EIO. */
int Set_Samba3_Winbind_Separator_Name(int mode);

/** Registers the unit in the domain's DNS, or stops; 0 or -EIO. */
int Enable_Register_DNS(int on);
/** 1 when the unit registers itself in the domain's DNS, else 0. */
int Is_Register_DNS_Enabled(void);
/** Allows accounts of trusted domains; off drops their share rights. 0 or -EIO. */
int Enable_Trusted_Domain(int on);
/** 1 when accounts of trusted domains are allowed, else 0. */
int Is_Trusted_Domain_Enabled(void);
/** Gives every domain user the default quota; returns the number of users listed. */
int Set_AD_User_Quota(void);
/** 1 when an identity map of the domain's accounts exists, else 0. */
int Is_Existing_Idmap_DB(void);
/** 1 when the server is limited to some organisational units, else 0. */
int Is_OU_Filter_Enabled(void);

/** An organisational unit of the directory. */
typedef struct OU_ENTRY {
    char ou[1024];
    char description[1024];
} OU_ENTRY;

/** Writes the path of the cache of organisational units; returns its length, or -1 without a buffer. */
int Get_DB_OU_LIST(char *buf, int size);
/**
 * Lists the organisational units of the directory, from the cache unless it is stale or `refresh` is set;
 * only those holding `filter` when it is given. `list` must have room for every unit: a call with a NULL
 * list counts them. Returns the number of units, or a negative value when none could be listed.
 */
int Get_OU_List_From_Srv(const char *server, const char *user, const char *password, OU_ENTRY *list,
                         int refresh, const char *filter);
/**
 * The units that the server is limited to. With a list, fills at most `max` and returns -1; without one,
 * returns 1 when `match` is among them and 0 when not, or without `match` how many there are.
 */
int Get_OU_List(OU_ENTRY *list, int max, const char *match);
/** Limits the server to `count` units, or with none lifts the limit, and restarts it. With units, the
 * writer's result (non-zero on success); without, 0, or -EIO when the limit could not be lifted. */
int Set_OU_List(const OU_ENTRY *list, int count);
/** Copies the unit of the unit's own computer account; 0 when it was found, else -1. */
int Get_NAS_OU(char *buf, int size);

OSTRA_END_DECLS
