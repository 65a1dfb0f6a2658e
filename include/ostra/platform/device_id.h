#pragma once

/* The identity by which the maker's services know the unit. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/**
 * Copies the unit's device id, at most 12 letters and digits and never a "-", into `buffer`; `kind` 0 is the
 * only kind. 0, or -1 for NULL, a buffer too small for it or another kind.
 */
int Get_Device_SUID_Ex(char *buffer, int size, int kind);

OSTRA_END_DECLS
