#pragma once

/* What the unit is known by outside its own network. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Copies the unit's public IPv4 address, as the internet sees it, into `buffer`; 0, or -1 when it is not
    known or does not fit. */
int Get_External_IP(char *buffer, int size);

OSTRA_END_DECLS
