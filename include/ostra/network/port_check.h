#pragma once

/* Whether a TCP or UDP port is taken, before a service is moved there. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Services whose own port never counts as taken for them. */
enum {
    PORT_SERVICE_WEB_ADMIN = 0,
    PORT_SERVICE_WEB_ADMIN_TLS = 1,
    PORT_SERVICE_WEB_SERVER = 2,
    PORT_SERVICE_WEB_SERVER_TLS = 3,
    PORT_SERVICE_FTP = 4,
    PORT_SERVICE_DATABASE = 5,
    PORT_SERVICE_TELNET = 6,
    PORT_SERVICE_SSH = 7,
    PORT_SERVICE_SYSLOG = 8,
    PORT_SERVICE_WEB_FILES = 9,
    PORT_SERVICE_WEB_FILES_TLS = 10,
    PORT_SERVICE_VPN = 11,
    PORT_SERVICE_TFTP = 12,
    PORT_SERVICE_NFS = 13,
};

enum { PORT_PROTOCOL_TCP = 0, PORT_PROTOCOL_UDP = 1, PORT_PROTOCOL_BOTH = 2 };

/**
 * 1 when the port is taken for the protocol (something listens there, or it is kept for the system), 0 when
 * it is free or is the asking service's own; 1 for an unknown protocol.
 */
int Is_Port_Used_Ex(int protocol, int port, int service);
/** The older TCP form: 1 taken, 0 free. */
int Is_Port_Used(int port, int service);

OSTRA_END_DECLS
