#include <ostra/platform/cgi.h>

#include "platform/facts.h"

#include <cstring>

const CGI_PARAMETER *CGI_Find_Parameter(const CGI_PARAMETER *list, const char *name) {
    for (; list && name; list = list->next)
        if (list->name && std::strcmp(list->name, name) == 0)
            return list;
    return nullptr;
}

int Get_CGI_Local_Exec(const char *program, const char *query, int want_answer, int wait) {
    if (!program || !query)
        return -1;
    return ostra::platform::journal(__func__, {program, query, want_answer, wait});
}
