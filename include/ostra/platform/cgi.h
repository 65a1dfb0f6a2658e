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

OSTRA_END_DECLS
