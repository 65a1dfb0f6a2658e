#pragma once

/* Options of the shared folders that every file service follows. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 when advanced folder permissions are on (any stored value but "FALSE"), else 0; off when unset. */
int Is_ACL_Enabled(void);
/**
 * Switches advanced folder permissions and applies them; `first` and `second` go to the setup tool when
 * both are given. 0, or -EIO when the switch was not stored.
 */
int Enable_ACL(int on, const char *first, const char *second);
/** 1 when access-based enumeration is on (any stored value but "FALSE"), else 0; off when unset. */
int Is_ABE_Enabled(void);
/** Switches access-based enumeration; off drops every host restriction of the shares. 0 or -EIO. */
int Enable_ABE(int on);
/** Rich access lists are not supported: both return 0. */
int Is_RichACL_Enabled(void);
int Is_RichACL_Mode(const char *path);
/** Gives everyone read, write and execute rights on a share's root; returns 0. */
int ACL_Init_Root_Share(const char *path);
/** 0 when access lists work on a share, given by name or by a path within it, else 1. */
int No_Support_ACL(const char *name);
/** Gives every share that supports access lists its default permissions again; returns 0. */
int __restore_default_permission(void);

/** Copies the hosts allowed to use a share; returns 0. */
int Get_Samba3_Hosts_Allow(const char *section, char *buf, int size);
/** Stores the hosts allowed to use a share and refreshes the servers; 0 or -EIO. */
int Set_Samba3_Hosts_Allow(const char *section, const char *hosts);

/** A name of the factory veto list. */
typedef struct VETO_FILE {
    char name[257];
} VETO_FILE;

/** Hands over the factory veto list as an array to free; returns its length. */
int Sys_Get_Veto_Files(VETO_FILE **array);
/** 1 when `name` is in the factory veto list, else 0. */
int Sys_Veto_File(const char *name);
/** 1 when `name` is one of the `count` entries, else 0. */
int Sys_Veto_File_From_Str(const char *name, int count, const VETO_FILE *array);

/** 1 unless zero-copy transfers are switched off. */
int Is_Splice_Enabled(void);
/** Switches zero-copy transfers for every file service and restarts them; returns 0. */
int Enable_Splice(int on);

/** Saves the SMB settings of a USB share, or restores them; the last writer's result, non-zero on success. */
int save_usb_setting(const char *share);
int restore_usb_setting(const char *share);

/** A share on a volume. */
typedef struct VOLUME_SHARE_INFO {
    char name[65];
    char path[257];
    long long value;
    struct VOLUME_SHARE_INFO *next;
} VOLUME_SHARE_INFO;

/** Lists the shares within a volume; returns how many, 0 on any failure. */
int Get_Volume_Share_Info_Ex(int volume, VOLUME_SHARE_INFO **list);
/** Frees a list that Get_Volume_Share_Info_Ex handed over. */
void Free_Volume_Share_Info(VOLUME_SHARE_INFO *list);

OSTRA_END_DECLS
