#pragma once

/* Addresses as text. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 when `text` is a dotted IPv4 address of four decimal numbers 0 to 255, else 0. */
int IS_IPv4_Address(const char *text);

OSTRA_END_DECLS
