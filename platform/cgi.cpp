#include <ostra/platform/cgi.h>

#include <cstring>

const CGI_PARAMETER *CGI_Find_Parameter(const CGI_PARAMETER *list, const char *name) {
    for (; list && name; list = list->next)
        if (list->name && std::strcmp(list->name, name) == 0)
            return list;
    return nullptr;
}
