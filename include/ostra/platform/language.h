#pragma once

/* The languages of the web interface. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Fills `buffer` with the account's interface language code, such as "ENG" or "auto"; 0, or -1 when it has
 * none. */
int Get_ZOX_Lang(const char *user, char *buffer, int size);
/**
 * The index of a language in the interface's table, looked up by its code (`by_code` 1, in any letter case)
 * or by its name (`by_code` 0); -1 when the table lacks it.
 */
int CGI_Get_ZLANG_Idx(int by_code, const char *language);
/** Fills `buffer` with the lower-case code of the language at `index`; 0, or -1. */
int CGI_Get_ZLANG_Lower(int index, char *buffer, int size);

OSTRA_END_DECLS
