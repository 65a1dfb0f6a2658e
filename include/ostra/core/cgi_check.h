#pragma once

/* Checks of a request's parameters, for CGI programs. */

#include <ostra/platform/cgi.h>

OSTRA_BEGIN_DECLS

/**
 * Tests every value but those of "sid", "_dc", "dc" and "authPasswd" against an extended regular expression,
 * which they must match (`mode` non-zero) or must not. NULL stands for a rule that admits letters, digits,
 * white space and "_.,@:/-". Returns 1 when a value breaks the rule, 0 when none does, and -1 when the
 * expression does not compile. Only its first 127 characters count.
 */
int cgi_parameter_check(const CGI_PARAMETER *list, int mode, const char *regex);
/** The same for one parameter alone, whatever follows it; -1 for NULL. */
int cgi_parameter_check_single(const CGI_PARAMETER *parameter, int mode, const char *regex);

/**
 * Gives some parameters other forbidden characters than the default. The condition holds when the request
 * has `condition_name` with the value `condition_value`, or has a parameter named like `condition_value`.
 * The first row whose condition holds decides; failing that, the last row that names the parameter and has
 * no `condition_value`.
 */
typedef struct CGI_CHECK_RULE {
    const char *condition_name;
    const char *condition_value;
    const char *parameter; /**< NULL: every parameter */
    const char *forbidden; /**< NULL: nothing is forbidden */
} CGI_CHECK_RULE;

/** Returns -1 when a value holds a forbidden character, else 0; also 0 when `forbidden` is NULL. */
int Check_Input_Valid(const CGI_PARAMETER *list, const char *forbidden, const CGI_CHECK_RULE *rules,
                      int count);

OSTRA_END_DECLS
