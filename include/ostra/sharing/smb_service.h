#pragma once

/* The SMB service as a whole, and its quick access over USB. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 unless the service is switched off (any stored value but "FALSE"); on when unset. */
int Is_Samba_Enabled(void);
/** Switches the service and starts or stops it; 0, -EIO when the switch cannot be stored, or -1. */
int Enable_Samba(int on);

/** 1 when the server is running, else 0. */
int Is_Samba_Started(void);
int is_samba_started(void);
/** Restart or stop the service; 1 on success, else 0. */
int Restart_Samba(void);
int restart_samba(void);
int Stop_Samba(void);
int stop_samba(void);

/**
 * Makes the running daemons reread their configuration. Returns -1 when the server is not running, else the
 * raw wait status of the last signal alone, which goes to the search daemon.
 */
int Refresh_Samba(void);

/** Stores the character set of a code page such as "850" and refreshes the server; 1, or 0 on failure. */
int set_samba_codepage(const char *code_page);

/**
 * These change nothing and return 0: the init script takes the values from the main configuration. Callers
 * link against the misspelt "wrokgroup".
 */
int set_samba_netbios_name(const char *name);
int set_samba_wrokgroup_name(const char *name);
int set_samba_server_string(const char *text);
int set_samba_WINS_server(const char *address);
int set_samba_WINS_support(int on);

/** 1 when the unit is a WINS server, else 0. */
int get_samba_WINS_support(void);

/** The mode of quick access; 0 when it is off. */
int Get_USB_Quick_Access_Mode(void);
/** Has the init script change the mode; `extra` may be NULL. Returns 0 or -EIO. */
int Set_USB_Quick_Access_Mode(int mode, const char *extra);

enum { USB_QA_USER = 0, USB_QA_GROUP = 1 };

/** An account that may use quick access in mode 3. */
typedef struct USB_QA_ENTRY {
    int kind;
    char domain[256]; /**< "--" for a local account, "?" for one of the LDAP directory */
    char name[256];
} USB_QA_ENTRY;

/**
 * Fills at most `max` records, users first, and returns how many; with a NULL list, how many lines end in a
 * line feed. A list that was never set is created with the administrators.
 */
int Get_USB_Quick_Access_Mode3_List(USB_QA_ENTRY *list, int max);
/** Replaces the accounts and refreshes the server; `count`, or -EIO. A domain "?" is stored as it stands. */
int Set_USB_Quick_Access_Mode3_List(const USB_QA_ENTRY *list, int count);

/** Appends the text between ">" and "<" to /tmp/oolog, as a debugging aid. */
void oolog(const char *text);

OSTRA_END_DECLS
