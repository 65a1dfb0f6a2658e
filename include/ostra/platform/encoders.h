#pragma once

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/**
 * Enciphers `length` bytes under the unit's own key into one line of text, which the caller frees.
 * Each call gives a different text. NULL on failure. Any `kind` may be given, and a text decodes only with
 * the kind that made it: the library uses 4 for gateway passwords and 100 for its other settings.
 */
char *Password_Encode(const char *clear, int length, int kind);

/**
 * The clear text, which the caller frees; NULL unless Password_Encode made `encoded` with this `kind`, so
 * that a value stored in clear is told from an encoded one.
 */
char *Password_Decode(const char *encoded, int length, int kind);

/**
 * Puts the 32 hexadecimal digits of a digest of `text` into `out`, which holds at least 33 bytes; `kind`
 * selects the digest (100: the folder identity of exports). Returns 0, or -1.
 */
int NAS_Hash_Hex_Ex(const char *text, char *out, int size, int kind);

/**
 * Decodes the base64 text `text` into `out` with a NUL after it, when it fits in `size` bytes with the NUL.
 * Returns the number of bytes decoded, or -1 for a text that is not base64 or that does not fit.
 */
int b64_Decode_Ex(const char *text, char *out, int size);

OSTRA_END_DECLS
