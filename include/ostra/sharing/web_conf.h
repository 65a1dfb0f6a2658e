#pragma once

/* Single lines of the web server's configuration files, and the sites that may show shares in an iframe. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/**
 * Gives every line that begins with `directive` the line "directive value" (or "directive " when `value` is
 * NULL), adding it at the end when there is none. Only the first `n` characters are compared, all of them
 * when `n` is below 1; a line that begins with the whole directive must then have no letter or digit after
 * it. Returns 0, -1 for a NULL argument or a value that would leave its line, -EIO, or the error of opening
 * the file.
 */
int set_apache_conf(const char *path, const char *directive, const char *value, int n);
/**
 * Replaces every line that holds `statement`, commented out or not, by `line`, or removes them when `line` is
 * NULL; a missing statement is added. Returns as set_apache_conf does.
 */
int _apache_conf_statement_replace(const char *path, const char *statement, const char *line);

/** One site allowed to show the shared pages in an iframe. */
typedef struct IFRAME_URL_NODE {
    char *url;
    struct IFRAME_URL_NODE *next;
} IFRAME_URL_NODE;

enum {
    WEB_IFRAME_APPLY = 0x1, /**< write the referer file and reload the server */
    WEB_IFRAME_TEST = 0x2   /**< have the web server check the referers first */
};

typedef struct WEB_IFRAME_SETTING {
    int enable; /**< non-zero stores the list in the settings */
    int action; /**< WEB_IFRAME_ flags */
    char *urls; /**< the referers, separated by "," */
} WEB_IFRAME_SETTING;

/** 0 when the web server accepts the referers, -1 when it rejects them or they cannot be tested. */
int Check_Web_Iframe(IFRAME_URL_NODE *list);
/** Frees the nodes of a list, but not their texts. */
void Release_Web_Iframe(IFRAME_URL_NODE *list);
/**
 * Sets the referers of the user web server (`user_server` non-zero) or of the administration pages: with
 * WEB_IFRAME_TEST the web server checks them first; with WEB_IFRAME_APPLY they go into the referer file (and
 * into the settings when `enable` is set) and the server reloads. A list without referers clears both and
 * reloads, whatever `action` says. Returns 0, or -1 when there is no list or a referer is refused.
 */
int Set_Web_Iframe(WEB_IFRAME_SETTING *setting, int user_server);

OSTRA_END_DECLS
