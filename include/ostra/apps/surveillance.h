#pragma once

/*
 * The surveillance app, which records network cameras: built into the firmware or shipped as an app package.
 * Its settings, and those of the central management server it can report to, are in the main configuration.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Switches the app and starts or stops it: the raw wait status of that run, or -EIO. */
int Enable_Zsurveillance(int on);
/** 1 when the app is on the unit in either form, else 0. */
int Is_Zsurveillance_Exist(void);
/** 1 when the app is there and on, else 0; a package's registry flag is copied into the main flag. */
int Is_Zsurveillance_Enabled(void);
/** 1 when the app is there and its logo is shown, else 0. */
int Is_Zsurveillance_LOGO_Enabled(void);
/** Shows or hides the app's logo: 0, or -EIO. */
int Enabled_Zsurveillance_LOGO(int on);
/** 1 when the second generation of the app is on the unit and switched on, else 0. */
int Is_SVv2(void);
/** Puts back the app's factory configuration files: 0. */
int Reset_Zsurveillance(void);
/** 1 when the recordings share's folder is there, else 0. */
int Is_SV_Default_Share_Exist(void);

/** 1 when the switch is on, else 0; each setter writes it and returns 0, or -EIO. */
int Is_Advanced_Event_Management_Enabled(void);
int Set_Advanced_Event_Management_Enabled(int on);
int Is_NVR_Diagnosis_Enabled(void);
int Set_NVR_Diagnosis_Enabled(int on);
int Is_NVR_NID_Enabled(void);
int Set_NVR_NID_Enabled(int on);
int Is_CMS_Enabled(void);
int Set_CMS_Enabled(int on);

/** Reads the central management server's settings into the arguments given (each may be NULL): 1. */
int Get_CMS_Server_Info(int *mode, char *address, int address_size, int *port, int *ssl, int *ssl_port);
/** Writes them in that order, stopping at the first that fails: 0, or -EIO. */
int Set_CMS_Server_Info(int mode, const char *address, int port, int ssl, int ssl_port);

OSTRA_END_DECLS
