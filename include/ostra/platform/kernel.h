#pragma once

/* Calls that only the unit's own kernel offers. */

#include <ostra/decls.h>
#include <stddef.h>

OSTRA_BEGIN_DECLS

/**
 * Hands the client-address filter its table through the kernel's call 339: a 32-bit kind and entry count,
 * then 12-byte entries. Returns the call's result, or -1 with errno (ENOSYS on a kernel without the call,
 * which leaves the filter as it was; EINVAL for a table shorter than its count says).
 */
int Kernel_Set_Address_Filter(const void *table, size_t size);

OSTRA_END_DECLS
