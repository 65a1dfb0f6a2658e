#pragma once

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** One parameter of a request, and the link to the next. */
typedef struct CGI_PARAMETER {
    const char *name;
    const char *value;
    struct CGI_PARAMETER *next;
} CGI_PARAMETER;

/** The first parameter of exactly that name, or NULL. */
const CGI_PARAMETER *CGI_Find_Parameter(const CGI_PARAMETER *list, const char *name);

/**
 * Has the web server run one of its CGI programs locally with a query, as a request from the unit itself
 * would; the last two arguments say whether the answer is wanted and whether the call waits. 0, or -1 for a
 * NULL program or query.
 */
int Get_CGI_Local_Exec(const char *program, const char *query, int want_answer, int wait);

OSTRA_END_DECLS
