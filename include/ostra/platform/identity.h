#pragma once

/* What the unit is known by outside its own network: its public address and the id that the maker's
   services know it by. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Copies the unit's public IPv4 address, as the internet sees it, into `buffer`; 0, or -1 when it is not
    known or does not fit. */
int Get_External_IP(char *buffer, int size);

/**
 * Copies the unit's device id, at most 12 letters and digits and never a "-", into `buffer`; `kind` 0 is the
 * only kind. 0, or -1 for NULL, a buffer too small for it or another kind.
 */
int Get_Device_SUID_Ex(char *buffer, int size, int kind);

OSTRA_END_DECLS
