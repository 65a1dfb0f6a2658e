#pragma once

/*
 * What concerns all app packages at once: their services at start-up and shutdown, their web interfaces
 * behind the system web server's reverse proxy, their processes, and the commands they register for the
 * reset button and for a change of the system ports.
 */

#include <ostra/decls.h>
#include <ostra/platform/packages.h>

OSTRA_BEGIN_DECLS

/**
 * Starts (`action` 1) or stops (any other) the service of every installed package that has a script, or of
 * the package `name` alone when it is not NULL, waiting for each script. Returns 0.
 */
int ZPKG_Services(const char *name, int action);

/** `App_Proxy` flags: remove the package's rule; the proxy must be on, and the web servers reload. */
#define APP_PROXY_REMOVE 0x1
#define APP_PROXY_RELOAD 0x2

/**
 * Adds, replaces or removes the package's rule in "/etc/app_proxy.conf": a reverse proxy to its web server
 * when it is enabled, a redirect to the system's page for the app when it is not. Returns 0, or -1 when the
 * proxy is off but must be on, the package does not publish its web interface, a path or its name holds a
 * quote or a backslash, or the file is missing or cannot be replaced.
 */
int App_Proxy(int flags, const ZPKG_INFO *package);

/**
 * Kills (SIGKILL) every process whose environment holds the entry `name`=`value` exactly, the caller
 * included; values of 80 characters or more never match. Returns the number killed, or -1 for a NULL
 * argument or when "/proc" cannot be read.
 */
int Kill_Process_By_Env(const char *name, const char *value);

/**
 * Start the commands that installed packages registered for the reset button, or for a change of the
 * system ports, through the shell and without waiting for them; a command whose program is missing is
 * passed over. Return 0, or -1 when the file is missing or cannot be loaded.
 */
int Run_Reset_Button_Task(void);
int Run_System_Port_Task(void);

OSTRA_END_DECLS
