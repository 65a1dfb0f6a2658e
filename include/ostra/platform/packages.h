#pragma once

/* The app packages of the unit. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

#include <stdint.h>

/** 1 when the package is installed (registered in "/etc/config/zpkg.conf"), else 0. */
int Is_ZPKG_Installed(const char *name);

/** The record of one installed package. Texts that the registry does not give read "null". */
typedef struct ZPKG_INFO {
    char name[771];    /**< the package name: its section of the registry */
    char enable[518];  /**< "TRUE" when the package is enabled */
    char shell[1285];  /**< the script that starts and stops it */
    char web_ui[1286]; /**< the path of its web interface */
    int32_t web_port;  /**< 0 for the system web server's port */
    char reserved1[2404];
    char proxy_path[1066];      /**< its reverse-proxy path */
    char task[1030];            /**< its task text */
    int32_t dependency_count;   /**< the number of names in `dependencies` */
    char dependencies[10][257]; /**< the packages that it needs */
    char reserved2[62];
    int32_t proxy_enable; /**< 1 when its reverse proxy is on */
    char roles[260];      /**< role numbers joined by ',', or "null" */
} ZPKG_INFO;

/** Fills `info` for one installed package. Returns 0, or -1 when the package is not registered. */
int Get_One_ZPKG_Info(const char *name, ZPKG_INFO *info);

/**
 * Fills an array with the records of all installed packages, in the registry's order, which the caller frees
 * (NULL when there is none). Returns their number, or -1.
 */
int Get_All_ZPKG_Info(ZPKG_INFO **list);

/** Lets the package be enabled, though the firmware ships it disabled. Returns 0, or -1 for NULL. */
int Unset_ZPKG_Disable_by_Default(const char *name);

/** Makes the shares of the home feature. Returns 0. */
int Create_Home_Feature_Share(void);

/** An app that hands out login tokens. */
typedef struct APP_TOKEN_SUPPORT {
    char token_id[257]; /**< what the token tool knows the app by */
    char description[257];
    char package[257];
} APP_TOKEN_SUPPORT;

/** Returns 0 with an array that the caller frees (NULL when it is empty), or -1. */
int Get_App_Token_Support_List(APP_TOKEN_SUPPORT **list, int *count);

OSTRA_END_DECLS
