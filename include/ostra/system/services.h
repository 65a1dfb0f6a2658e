#pragma once

/* Starting and stopping the unit's services as a set, and its power actions. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/*
 * The service sets: all services, those but the shared folders ("noshare"), the same in the background, and
 * those of a roaming unit. A start also starts the rsync daemon, which it does not wait for; a stop stops
 * it. Each returns 0, whatever the scripts did.
 */
int Start_Services(void);
int Stop_Services(void);
int Start_noshareServices(void);
int Stop_noshareServices(void);
int Start_noshareServices_background(void);
int Stop_noshareServices_background(void);
int Start_Services_Roaming(void);
int Stop_Services_Roaming(void);

/** Starts or stops the TLS tunnel; the raw wait status of its script. */
int start_stunnel(void);
int stop_stunnel(void);

/** When the unit last shut down, as recorded by the power scripts; 0 when unknown. */
long Get_Shutdown_Time(void);
/** 1 when the unit last powered off, 0 when it rebooted, -1 when unknown. */
int Get_Shutdown_Type(void);
/** Runs the forced-shutdown script with `n`; its exit status, or -1 when the unit does not have it. */
int Force_Shutdown_System(int n);

/** Reboots or powers off the unit once a cluster partner has taken over; the raw wait status of the tool. */
int Restart_System(void);
int Shutdown_System(void);
/**
 * Suspends the unit: mode 3 to memory, 4 to disk. Returns the non-zero lock value while a firmware update
 * runs, else the raw wait status of the last command run.
 */
int Sleep_System(int mode);

OSTRA_END_DECLS
