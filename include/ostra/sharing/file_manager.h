#pragma once

/* The web file manager: its switch, its own ports in section "WebFS" and its link to the shares. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Return 1 or 0: the application is on; it has ports of its own; it has a TLS port; the unit lets its ports
 *  be set; its icon is shown on the start page. */
int Is_Webfs_Enabled(void);
int Is_WFM_Port_Enabled(void);
int Is_WFM_SSL_Enabled(void);
int Is_Webfs_PortSettingSupport(void);
int Is_Webfs_LOGO_Enabled(void);

/** Switch its own ports and its TLS port. Return 1, or 0 when the write failed. */
int Enable_WFM_Port(int on);
int Enable_WFM_SSL_Port(int on);
/** The ports, "8008" and "8090" when unset, in storage that the next call of the same function overwrites. */
char *Get_WFM_Port(void);
char *Get_WFM_SSL_Port(void);
/** Store the ports as given. Return 1, or 0 when the write failed. */
int Write_WFM_Port(const char *port);
int Write_WFM_SSL_Port(const char *port);

/**
 * Switches the application and restarts its server. Returns 0; -EIO when the switch cannot be stored; -1 when
 * switching off finds no share link to remove.
 */
int Enable_Webfs(int on);
/** Shows or hides the icon. Returns 0, or -EIO. */
int Enabled_Webfs_LOGO(int show);
/** Makes the application's share link lead to "/share". Returns 0, or -1 when it cannot be made. */
int convert_filemanager_readlink(void);

OSTRA_END_DECLS
