#pragma once

/*
 * The crontab of record, /etc/config/crontab. Edits return 0, or -1 with the file as it was, and reach the
 * cron daemon with Reload_Crontab. Patterns are POSIX basic regular expressions.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Appends one line, dropping the backslash before a "$", "`", double quote or backslash, as a shell would.
 */
int Add_Entry_To_Crondtab(const char *line);
/** Deletes the lines that match. */
int Remove_Cmd_From_Crontab(const char *pattern);
/** Turns the lines that match into comments; every comment is left with a single leading "#". */
int Mark_Cmd_From_Crontab(const char *pattern);
/** Installs the file as the live table, and returns the raw wait status of the crontab program. */
int Reload_Crontab(void);

OSTRA_END_DECLS
