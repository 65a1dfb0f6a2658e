#pragma once

/*
 * The database server that web applications use: the built-in one or, when it is installed, the database
 * app package that takes its place. Every call that changes something does nothing and returns 1 unless the
 * Public share's folder is there.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 when the database server is on, else 0. */
int Is_MySQL_Enabled(void);
/**
 * Switches the database server and starts or stops it: the exit status of its script; -EIO when the switch
 * could not be written; 1 when the app package is installed but its script cannot be found.
 */
int Enable_MySQL(int on);
/** The same, handing the script the root password (NULL for none). */
int Enable_MySQL_with_Password(int on, const char *password);
/** Sets the server's port in the settings and the server's own configuration: 0, or -EIO. */
int Set_MySQL_Port(int port);
/** 1 when the server takes no TCP connections, else 0. */
int Is_MYSQL_SkipNetworking(void);
/** Lets the server take TCP connections, or not; 0. */
int Enable_MYSQL_Networking(int on);
/** Creates the server's databases again: the exit status of the maintenance tool. */
int ReInit_MySQL_DB(void);
/** The same, with a root password for the new databases (NULL for none). */
int ReInit_MySQL_DB_with_Password(const char *password);
/** Resets the root password, clearing the weak-password flag when that worked: the tool's exit status. */
int Reset_MySQL_RootPwd(void);
/** The same, to `password` (NULL for the default). */
int Reset_MySQL_RootPwd_with_Password(const char *password);
/** 1 when the root password is known to be weak, else 0. */
int Is_MYSQL_Weak_Password_Used(void);
/** 1 when the root password still needs to be changed from the built-in one or from none, else 0. */
int Is_MySQL_Change_Password(void);

OSTRA_END_DECLS
