#pragma once

/* Text helpers of the platform. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/**
 * Splits `text` at its first two characters of `delimiters`: ends `text` before the first, points `*rest`
 * after the second and returns the piece between them. A text with fewer than two is left whole, and the
 * result is NULL.
 */
char *strstrip(char *text, const char *delimiters, char **rest);

OSTRA_END_DECLS
