#pragma once

/* Small independent system switches. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 when the buzzer sounds warnings, else 0. */
int is_buzzerwar_enabled(void);
/** 0 or -EIO. */
int set_buzzerwar_enable(int on);
/** The same for the copy that the running system uses. */
int is_buzzerwar_ram_enabled(void);
int set_buzzerwar_ram_enable(int on);

/** 1 when a failed redundant power supply raises the alarm, else 0. */
int is_redundant_power_enabled(void);
/** 0 or -EIO. */
int enable_redundant_power(int on);

/** The application-log switch, as stored. */
int IsAppLogEnabled(void);
/** Non-zero when stored, else 0. */
int EnableAppLog(void);
int DisableAppLog(void);

/** Turns a feature flag of the web desktop on (value above 0) or off; 0, or -1 for a NULL name. */
int Set_ZOX_Core_Env_Js(const char *name, int value);

/** Removes the start-up script of the flash configuration; the exit status of the last command. */
int Clean_AutoRun_Sh(void);

OSTRA_END_DECLS
