#pragma once

/*
 * The unit's client for the cloud relay service's naming side: the service's settings, kept in
 * "/etc/config/zavoddns.conf" (the file of record) and in a working copy in RAM, "/var/zavoddns.conf".
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** "Enable" of the file of record: 1 when the service is on, else 0 (also when the key is missing). */
int Is_ZAVODDNS_Enabled(void);

/**
 * Copies the unit's name under the service's domain ("Host Name", empty when missing) and the service
 * domain ("Domain Name Server", the service's default domain when missing) from the file of record into the
 * two buffers, each cut to its size. 0, or -1 when a buffer is NULL or its size below 1.
 */
int Get_ZAVODDNS_DNAME(char *host, int host_size, char *domain, int domain_size);

OSTRA_END_DECLS
