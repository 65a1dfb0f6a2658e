#pragma once

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/**
 * Tells the memory optimiser and the login-token store that a service or app is about to "start", "stop" or
 * be removed ("remove"). Returns 0, or minus the number of commands for which no process could be made.
 */
int App_Post_Process(const char *name, const char *action);

OSTRA_END_DECLS
