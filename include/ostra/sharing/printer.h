#pragma once

/* Printers on the USB ports, numbered from 1, shared over SMB and the line printer daemon. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/**
 * 1 when the kind of printer is supported (any stored value but "FALSE"), else 0. Printers and USB printers
 * are off when unset, parallel printers on.
 */
int Is_Support_Printer(void);
int Is_Support_Usb_Printer(void);
int Is_Support_Parallel_Printer(void);
enum { PRINTER_PARALLEL = 1, PRINTER_USB = 2 };
/** PRINTER_USB or PRINTER_PARALLEL. */
int Prn_Get_Type(void);
/** 0 or -EIO. */
int Prn_Set_Type(int type);
/** 1 when the spool is ready, else 0. */
int Is_Spool_Initialized(void);

/** 1 when printer `n` is shared, else 0. */
int Is_Printer_Enabled(int n);
/** Shares printer `n` or stops; the result of storing the SMB printer keys (non-zero on success), or -EIO. */
int Enable_Printer(int on, int refresh, int n);
/** Starts or stops the line printer daemon; the raw wait status of its script. */
int Install_Lpd(int on);
/** Starts or stops the AppleTalk printer daemon; the raw wait status of its script. */
int Install_PAPD(int on);

/** Copy the name or the comment of printer `n`; 0, or -4 for a printer out of range. */
int Get_Printer_Name(char *buf, int size, int n);
int Get_Printer_Comment(char *buf, int size, int n);
/** Names printer `n` after `name` and rewrites the printer capabilities; 0, or a negative value. */
int Set_Printer_Name(const char *name, int refresh, int n);
/** Gives printer `n` its default comment and rewrites the printer capabilities; 0, or a negative value. */
int Set_Printer_Comment(int refresh, int n);
/** Names every printer after the server; returns the number of ports plus one. */
int Update_Printer_Name(void);
/** Renames the advertised printers named after `old`; returns the number of ports plus one. */
int Update_Bonjour_Printer_Name(const char *old, const char *new_name);

/** Stores the SMB printer settings; the last writer's result, non-zero on success. */
int set_load_printer(int on);
/**
 * Rewrite the printer capabilities; 0, -EIO when no printer is plugged in or a name holds the file's syntax,
 * -ESRCH when the file cannot be written, or a reader's result.
 */
int set_printer_cap_name(const char *name);
int set_printer_cap_comment(void);
/** Empties the AppleTalk printer configuration; 0 or -EIO. */
int set_printer_for_atalk(const char *text);
/** Lets the domain users and everyone administer the printers; the raw wait status of the group query. */
int Add_Printer_Admin(void);

/** Read the identification of printer `n` from the kernel; 0, or -1. */
int Get_Printer_Info_Ex(char *manufacturer, int msize, char *model, int mdsize, int n);
int Get_Printer_Info_Ex2(char *manufacturer, int msize, char *model, int mdsize, char *serial, int ssize,
                         int n);
/** Store whether printer `n` is plugged in, and what it is. */
int Write_Printer_Info_To_config(int present, const char *manufacturer, const char *model, int n);
int Write_Printer_Info_To_config2(int present, const char *manufacturer, const char *model,
                                  const char *serial, int n);
/** 1 when printer `n` is plugged in, else 0. */
int Is_Printer_Exist(int n);
/** The status of printer `n`; a stored 2 is reset to 0. */
int Get_Printer_Status(int n);
/** Copies what printer `n` is when it is plugged in; returns 1 when it is, else 0. */
int Get_Printer_Info_From_Config(char *manufacturer, int msize, char *model, int mdsize, int n);
/** Sends a printer that needs one its firmware; 0, or -1 when it needs none. */
int Init_Printer(const char *model, int n);

enum { PRINTER_PLUGGED = 1, PRINTER_UNPLUGGED = 2 };
/** Takes note that printer `n` was plugged in or unplugged; returns the number of ports plus one. */
int Refresh_Printer(int action, int refresh, int n);
/** Removes the print jobs of printer `n`; the raw wait status of the last removal. */
int CleanUpSpool(int n);

OSTRA_END_DECLS
