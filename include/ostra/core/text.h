#pragma once

/* Lines, blanks, temporary files, account ids and base64. */

#include <ostra/decls.h>
#include <stdio.h>
#include <sys/types.h>

OSTRA_BEGIN_DECLS

/** Creates an empty file of mode 0600 from a path that ends in "XXXXXX" and leaves its name there; 0 or -1.
 */
int zavo_mktmpname(char *path_template);

/** Removes blanks, tabs and line ends from both ends of the text, in place. */
void erase_char(char *text);
/** Cuts trailing blanks and tabs, and returns `text`. */
char *stripe_white_space_tail(char *text);
/** The first character that is neither blank nor tab. */
char *skip_white_space(const char *text);
/** 1 when the text ends with a line feed, else 0. */
int string_ended_with_EOL(const char *text);
/** Removes a final line feed and a carriage return before it; 1 when there was one, else 0. */
int strip_EOL(char *text);
/** The two texts joined, for the caller to free; NULL on failure. */
char *combine_string(const char *first, const char *second);
/** Puts a backslash before every character; `out` holds twice the length of `text` plus one. */
void Transfer_Special_Char(const char *text, char *out);

/** Drops the rest of the line; 1, or 0 when the stream ended first. */
int skip_to_EOL(FILE *stream);
/** The next line, of any length and without its end, valid until the thread's next call; NULL at the end. */
char *get_one_line_of_string(FILE *stream);

/** The id, or -1 for an unknown name. */
uid_t get_uid_by_name(const char *name);
gid_t get_gid_by_name(const char *name);
/** The same from a file in the passwd format, with the name in any letter case. */
uid_t get_uid_by_name_from_file(const char *name, const char *path);

/** Writes base64 text and a NUL, 4 characters for each started 3 bytes, and returns the address of the NUL.
 */
char *to64frombits(char *out, const void *bytes, int length);
/**
 * Decodes up to the padding, a carriage return or the end, after an optional "+ ". No NUL is added.
 * Returns the number of bytes, or -1 for text that is not base64.
 */
int from64tobits(void *out, const char *text);

OSTRA_END_DECLS
