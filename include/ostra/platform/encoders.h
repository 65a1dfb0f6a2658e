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
 * Writes the base64 text of `length` bytes, with "=" padding and a NUL, into `out` of `size` bytes.
 * Returns the text's length, or -1 when it does not fit.
 */
int b64_Encode_Ex(const unsigned char *bytes, int length, char *out, int size);
/**
 * Decodes `length` characters of base64 text, which may end in a line end, into at most `size` bytes of
 * `out`, adding no NUL. Returns the number of bytes, or -1 for text that is not base64 or does not fit.
 */
int b64_Decode_Ex(const char *text, int length, unsigned char *out, int size);

OSTRA_END_DECLS
