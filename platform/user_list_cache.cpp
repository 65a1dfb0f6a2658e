/*
 * Reads a cached user list, one "name:comment" line per user, and returns one page of the users
 * that match a search. The file is read anew on each call, and the query carries the range in and
 * the total out.
 */
#include <ostra/platform/user_list_cache.h>

#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <vector>

using namespace ostra;

namespace {

bool matches(const USER_LIST_QUERY &query, std::string_view name, std::string_view comment) {
    return search_matches(query.search_mode, field_text(query.search), name, comment);
}

} // namespace

int Get_NAS_User_List_From_Cache(const char *path, USER_LIST_QUERY *query, LDAP_USER_DATA **rows) {
    if (!path || !query || !rows)
        return -1;
    const auto text = read_file(path);
    if (!text)
        return -1;
    const bool searching = query->search[0] != '\0';
    // A range of 0 to 0 asks for the whole list rather than for an empty page.
    const bool everything = query->start == 0 && query->end == 0;
    std::vector<LDAP_USER_DATA> page;
    int counted = 0;
    for (const std::string_view line : split_lines(*text)) {
        const auto halves = cut(line, ":");
        const std::string_view name = halves ? halves->before : line;
        const std::string_view comment = halves ? halves->after : std::string_view{};
        if (name.empty() || (searching && !matches(*query, name, comment)))
            continue;
        // Counts matches beyond the page too, since the total covers the whole list. With start 10
        // and end 20, the page holds matches 11 to 20.
        ++counted;
        if (everything || (counted > query->start && counted <= query->end)) {
            LDAP_USER_DATA row{};
            copy_text(row.name, name);
            copy_text(row.comment, comment);
            page.push_back(row);
        }
    }
    // An empty page still gets an array of one, so a successful call leaves a non-null pointer in
    // rows.
    auto *array = allocate<LDAP_USER_DATA>(page.empty() ? 1 : page.size());
    if (!array)
        return -1;
    std::copy(page.begin(), page.end(), array);
    query->total = counted;
    *rows = array;
    return static_cast<int>(page.size());
}

int compare_case_string(const char *a, const char *b) {
    // Two nulls are equal and a single null differs. The result is only 0 or 1, so it cannot be
    // used for sorting.
    if (!a || !b)
        return a == b ? 0 : 1;
    return equals_ignoring_case(a, b) ? 0 : 1;
}
