#pragma once

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 when logins to the file services are written to the connection log (the default), else 0. */
int IsConnLogEnabled(void);
/** Switch the connection log on or off and tell the log engine; non-zero when the setting was written. */
int EnableConnLog(void);
int DisableConnLog(void);

/** Tells the remote syslog client to read its settings again; the raw wait status of the signal. */
int RestartZSyslogd(void);
/**
 * Fills `ip` with the remote syslog server, as an IPv4 address when its name resolves, and `port` with its
 * port. Returns 1 when sending to it is on, 0 when it is off, or -1 for a NULL argument.
 */
int IsZSyslogdEnabled(char *ip, int size, int *port);
/** 1 when event-log entries are sent to the remote server (the default), else 0. */
int IsZSyslogdWriteEventEnabled(void);
/** 1 when connection-log entries are sent to the remote server, else 0 (the default). */
int IsZSyslogdWriteConnEnabled(void);
/**
 * Sends the unit's events to the syslog server at `ip` (an IPv4 address or a host name) and `port`.
 * The three settings are stored in one step. Returns non-zero when they were written, 0 when not, or -1 for
 * a NULL address, one with a line break, or a negative port.
 */
int EnableZSyslogd(const char *ip, int port);
/** The remaining switches of the remote syslog client; each returns non-zero when it was written. */
int DisableZSyslogd(void);
int EnableZSyslogdWriteEvent(void);
int DisableZSyslogdWriteEvent(void);
int EnableZSyslogdWriteConn(void);
int DisableZSyslogdWriteConn(void);

/** 0 for a dotted-quad IPv4 address such as "192.168.1.1", else -1. */
int validate_ipv4_address(const char *text);
/** Puts the first IPv4 address of a host name into `ip`; 0 (also when none came back), or -1. */
int get_ip_from_fqdn(const char *name, char *ip, int size);

OSTRA_END_DECLS
