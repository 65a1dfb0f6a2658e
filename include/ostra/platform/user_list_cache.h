#pragma once

/* Pages of a user list kept in a file of "name:comment" lines. */

#include <ostra/decls.h>
#include <stdint.h>

OSTRA_BEGIN_DECLS

/** A question about a list of users. */
typedef struct USER_LIST_QUERY {
    int32_t reserved;
    int32_t refresh; /**< 1 drops a cached list first */
    int32_t all;     /**< output: 1 when the whole list was asked for and came from the cache */
    int32_t total;   /**< output: the number of users, or of matches when `search` is given */
    int32_t start;   /**< a page holds the positions k with start < k <= end; both 0 mean all */
    int32_t end;
    int32_t search_mode; /**< 0 the name holds `search`, 1 the comment does, else both do */
    char search[260];    /**< empty for no search; matched in any letter case */
} USER_LIST_QUERY;

/** One user of a list. */
typedef struct LDAP_USER_DATA {
    char name[128];
    char comment[81];
} LDAP_USER_DATA;

/**
 * Answers `query` from the list file at `path`: fills its total and returns the number of users on the page,
 * with an array of them for the caller to free (not NULL, even for none). Returns -1, storing nothing, when
 * the file cannot be read or an argument is NULL.
 */
int Get_NAS_User_List_From_Cache(const char *path, USER_LIST_QUERY *query, LDAP_USER_DATA **rows);

/** 0 when the texts are equal in any letter case, else non-zero; NULL equals only NULL. */
int compare_case_string(const char *a, const char *b);

OSTRA_END_DECLS
