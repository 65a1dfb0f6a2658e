#pragma once

/*
 * The ini reader and writer beneath Ini_Conf. It takes no locks. Sections and keys match in any letter case,
 * "=" or else ":" separates, and a value is taken as it stands. Section "" or NULL precedes the first header.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/**
 * Copies the value, or `fallback`, and returns the length left in the buffer. When the key is there, `found`
 * is set to 1 and `value_length` to the whole length; each may be NULL.
 */
int ini_gets(const char *section, const char *key, const char *fallback, char *buffer, int size,
             const char *path, int *found, int *value_length);
/** The number, or `fallback` when the value is missing or empty. */
long ini_getl(const char *section, const char *key, long fallback, const char *path);
float ini_getf(const char *section, const char *key, float fallback, const char *path);
/** 1 for a value that begins with "1", "T" or "Y", 0 for "0", "F" or "N", in any case; else `fallback`. */
int ini_getbool(const char *section, const char *key, int fallback, const char *path);

/**
 * Sets a key; a NULL `value` removes it and a NULL `key` removes the section. A rewrite drops indentation and
 * blank lines, and puts one blank line before each header. Returns 1, or 0 with the file as it was.
 */
int ini_puts(const char *section, const char *key, const char *value, const char *path);
int ini_putl(const char *section, const char *key, long value, const char *path);
int ini_putf(const char *section, const char *key, float value, const char *path);

OSTRA_END_DECLS
