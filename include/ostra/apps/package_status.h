#pragma once

/* What the last start and stop of each package left behind, and the progress of its operations. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Store the package's run or stop status; 0, or -1 for NULL or a name that cannot be a section. */
int Set_Zpkg_Run_Status(const char *name, int status);
int Set_Zpkg_Stop_Status(const char *name, int status);
/** The package's stored run or stop status, or -1. The entry of a package no longer registered is removed. */
int Get_Zpkg_Run_Status(const char *name);
int Get_Zpkg_Stop_Status(const char *name);
/** The common writer: `key` of section `name` in the file `path`, made with mode 0600 when missing. */
int set_zpkg_status(const char *name, int status, const char *key, const char *path);
/** The common reader; -1 when nothing is stored. */
int get_zpkg_status(const char *name, const char *key, const char *path);
/** Marks every run status that is missing or empty unknown (-1); returns 0. */
int Update_Zpkg_Run_Status_Conf(void);
/** When the package manager last stopped all packages, or -1. */
int Get_Zpkg_Stop_Time(void);

/**
 * Stores the package's operation and state with the current uptime; the field writer's result (0 on success,
 * negative on failure, -1 for NULL).
 */
int Set_Zpkg_Operation_Status(const char *name, int op, int state, int flag);
/** Reads the package's operation status and decodes it as the next function does; nothing for NULL. */
void Get_Zpkg_Operation_Status(const char *name, int *op, int *state, int *timed_out, int *flag);
/**
 * Decodes an operation status ("op:state:uptime:flag") and the package's time limits ("install,other"),
 * telling whether an install, update or removal has run too long, and removes a status that is stale or from
 * an earlier boot. Nothing when the name or a text is NULL.
 */
void Get_Zpkg_Operation_Status_From_String(const char *name, int *op, int *state, int *timed_out, int *flag,
                                           const char *status_text, const char *timeout_text);

/** Stores whether only official packages are accepted; returns 0. */
int Set_ZPKG_Check_Official(int on);
/** Returns 0. */
int Check_Official_ZPKG(void);

OSTRA_END_DECLS
