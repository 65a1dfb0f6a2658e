#pragma once

/* The SSH, SFTP and Telnet logins: their switches and ports, and the login services' script. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Each 1 unless the switch is "FALSE" in any case; SSH and Telnet are off and SFTP on when unset. */
int Is_SSH_Enabled(void);
int Is_TELNET_Enabled(void);
int Is_SFTP_Enabled(void);
/** Each stores "TRUE" or "FALSE" and restarts nothing; the platform writer's result, non-zero on success. */
int Enable_SSH(int on);
int Enable_TELNET(int on);
int Enable_SFTP(int on);

/** Store a port; the platform writer's result, non-zero on success. */
int Set_SSH_Port(int port);
int Set_TELNET_Port(int port);
/** The port: 22 and 13131 when unset, 0 for a value that is not a number. */
int Get_SSH_Port(void);
int Get_TELNET_Port(void);

/** Restart or reload the login services; the script's raw wait status, 0 on success. */
int Remote_Login_Restart(void);
int Remote_Login_Reload(void);

OSTRA_END_DECLS
