#include <ostra/core/cgi_check.h>

#include "support/c_api.h"
#include "support/regex.h"
#include "support/text.h"

#include <algorithm>
#include <span>

using namespace ostra;

namespace {

constexpr char harmless_value[] = "^[A-Za-z0-9_.,@:/[:space:]-]*$";
constexpr size_t max_expression_length = 127;
constexpr std::string_view unchecked_parameters[] = {"sid", "_dc", "dc", "authPasswd"};

bool is_checked(const CGI_PARAMETER &parameter) {
    return parameter.value && !equals_any_ignoring_case(or_empty(parameter.name), unchecked_parameters);
}

bool condition_holds(const CGI_CHECK_RULE &rule, const CGI_PARAMETER *list) {
    const CGI_PARAMETER *condition = CGI_Find_Parameter(list, rule.condition_name);
    return (condition && condition->value && std::string_view{condition->value} == rule.condition_value) ||
           CGI_Find_Parameter(list, rule.condition_value);
}

const char *forbidden_in(std::string_view name, const CGI_PARAMETER *list, const char *forbidden,
                         std::span<const CGI_CHECK_RULE> rules) {
    for (const CGI_CHECK_RULE &rule : rules) {
        if (rule.parameter && rule.parameter != name)
            continue;
        if (rule.condition_value && condition_holds(rule, list))
            return rule.forbidden;
        if (!rule.condition_value && rule.parameter)
            forbidden = rule.forbidden;
    }
    return forbidden;
}

} // namespace

int cgi_parameter_check(const CGI_PARAMETER *list, int mode, const char *regex) {
    const bool must_match = mode || !regex;
    const Regex rule{std::string{regex ? regex : harmless_value}.substr(0, max_expression_length),
                     Regex::extended};
    if (!rule)
        return -1;
    for (; list; list = list->next)
        if (is_checked(*list) && rule.finds(list->value) != must_match)
            return 1;
    return 0;
}

int cgi_parameter_check_single(const CGI_PARAMETER *parameter, int mode, const char *regex) {
    if (!parameter)
        return -1;
    const CGI_PARAMETER alone{parameter->name, parameter->value};
    return cgi_parameter_check(&alone, mode, regex);
}

int Check_Input_Valid(const CGI_PARAMETER *list, const char *forbidden, const CGI_CHECK_RULE *rules,
                      int count) {
    const std::span<const CGI_CHECK_RULE> rows(rules, rules ? std::max(count, 0) : 0);
    for (const CGI_PARAMETER *entry = list; entry && forbidden; entry = entry->next)
        if (entry->name && entry->value &&
            contains_any(entry->value, or_empty(forbidden_in(entry->name, list, forbidden, rows))))
            return -1;
    return 0;
}
