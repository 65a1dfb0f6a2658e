#pragma once

/* The firmware-update lock and the log of service output. The board itself is in hardware.h. */

#include <ostra/decls.h>
#include <ostra/platform/hardware.h>

OSTRA_BEGIN_DECLS

/** 1 (or another non-zero value) while a firmware update runs, else 0. */
int Is_System_Update_Locked(void);

/** 1 when the output of service scripts goes to the service log, else 0. */
int LM_Is_Enabled(void);
/** Runs a service script's command line with its output kept in the service log; its raw wait status. */
int LM_Service_Redirect_Output(const char *command);

OSTRA_END_DECLS
