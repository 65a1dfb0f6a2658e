#pragma once

/* Server-wide and per-share options of the SMB server that are plain settings. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Sets `*on` to 1 when the unit is itself the WINS server, else 0; returns 0. */
int Get_Samba3_WINS_Srv(int *on);
/** Makes the unit the WINS server, or stops it being one; 0 or -EIO. */
int Set_Samba3_WINS_Srv(int on);
/**
 * Copies the WINS server into `server` (16 bytes) and sets `*use` to 1 when the unit uses another WINS
 * server, else 0; returns 0.
 */
int Get_Samba3_WINS(int *use, char *server);
/** Uses the WINS server `server`, or none; 0 or -EIO. */
int Set_Samba3_WINS(int on, const char *server);

/** The names of the orders of name resolution, by number. */
extern const char *const name_resolve_order_str[3];
/** 1 for "host wins bcast", 2 for "host bcast", 0 for anything else. */
int Get_Samba3_Name_Resolve_Order(void);
/** Stores order `order` of the table; 0, -EIO, or -ENOENT for an order that is not 0 to 2. */
int Set_Samba3_Name_Resolve_Order(int order);

/** 1 when the server refuses NTLMv1, else 0. */
int Is_Samba3_NTLMv2_Only(void);
/** Refuses LANMAN and, when `on`, NTLMv1 too; 0 or -EIO. */
int Enable_Samba3_NTLMv2_Only(int on);

/** Copies the server comment into `buf` (257 bytes); returns the reader's result, negative on failure. */
int Get_Samba3_Description(char *buf);
/** Stores the server comment and reloads the name server; the raw wait status of the reload, or -EIO when the
 * comment cannot be stored (and nothing is reloaded). */
int Set_Samba3_Description(const char *text);

/** 1 when the server mangles long names, else 0. */
int Get_Samba_global_mangled_names(void);
/** The same for one share, which follows the server unless it has a setting of its own. */
int Get_Samba_section_mangled_names(const char *section);
/** 1 when the share shows previous versions of files, else 0. */
int Get_Samba_section_show_previous_versions(const char *section);
/** 1 when Windows clients see previous versions, else 0. */
int Get_Samba_windows_previous_versions_mode(void);
/** 0 or -EIO. */
int Set_Samba_windows_previous_versions_mode(int on);

/** Sets `*on` to 1 when asynchronous I/O is on, else 0; returns 0. */
int Get_Asynchronous_IO_Srv(int *on);
/** The setters of these switches return 0 or -EIO. */
int Set_Asynchronous_IO_Srv(int on);
/** 1 when the server follows symbolic links, else 0. */
int Get_Follow_Symlinks(void);
int Set_Follow_Symlinks(int on);
/** 1 when links may lead out of a share, else 0. */
int Get_Wide_Links(void);
int Set_Wide_Links(int on);

/** 1 unless the veto list is switched off. */
int Get_Samba_Veto_Files_Enable(void);
int Set_Samba_Veto_Files_Enable(int on);
/** Copies the veto list, or the factory one when none was set; 0, or -EINTR when neither can be read. */
int Get_Samba_Veto_Files_List(char *buf, int size);
/** Stores the veto list; NULL stores an empty one. 0 or -EIO. */
int Set_Samba_Veto_Files_List(const char *list);

/** The level of restrictions for anonymous clients, 0 to 2, or -ENOENT for a stored value out of range. */
int Get_Restrict_Anonymous(void);
/** 0, -EIO, or -ENOENT for a level that is not 0 to 2. */
int Set_Restrict_Anonymous(int level);

/** 1 when the share hides what a client cannot read, lists only shares it may open, or syncs strictly. */
int Get_Samba_hide_unreadable(const char *section);
int Get_Samba_Share_Enumeration(const char *section);
int Get_Samba_Share_Strict_Sync(const char *section);
/** These store "yes" for `on` exactly 1 and "no" otherwise; the writer's result, non-zero on success. */
int Set_Samba_hide_unreadable(const char *section, int on);
int Set_Samba_Share_Strict_Sync(const char *section, int on);
/** The same, and `on` 1 also restricts anonymous clients to level 2, whose result it then returns. */
int Set_Samba_Share_Enumeration(const char *section, int on);

/** 1 when the share has permissions of its own, else 0. */
int Get_Shared_Folder_Individual_setting(const char *share);
/** The writer's result, non-zero on success. */
int Set_Shared_Folder_Individual_setting(const char *share, int on);

/** 1 when SMB multichannel is on, else 0. */
int Get_Samba_Server_Multichannel_Enable(void);
/** The writer's result, non-zero on success. */
int Set_Samba_Server_Multichannel_Enable(int on);
/** 1 when the interfaces of multichannel are chosen by hand, 0 when automatically. */
int Get_Samba_Server_Multichannel_Mode(void);
/** The writer's result, non-zero on success. */
int Set_Samba_Server_Multichannel_Mode(int manual);
/** Copies the interfaces of multichannel; 0, or 1 when there is no buffer. */
int Get_Samba_Server_Multichannel_Interface_List(char *buf, int size);
/** Stores the interfaces, or with `clear` removes them. */
void Set_Samba_Server_Multichannel_Interface_List(const char *list, int clear);

OSTRA_END_DECLS
