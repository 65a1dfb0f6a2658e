#pragma once

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/**
 * Writes `length` random letters and digits and a NUL, so the buffer holds `length` + 1 bytes.
 * Returns 0, or -1 for a NULL buffer or a negative length.
 */
int Get_Random_String(char *buffer, int length);

OSTRA_END_DECLS
