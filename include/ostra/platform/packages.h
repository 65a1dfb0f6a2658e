#pragma once

/* The app packages of the unit. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 when the package is installed, else 0. */
int Is_ZPKG_Installed(const char *name);

/** An app that hands out login tokens. */
typedef struct APP_TOKEN_SUPPORT {
    char token_id[257]; /**< what the token tool knows the app by */
    char description[257];
    char package[257];
} APP_TOKEN_SUPPORT;

/** Returns 0 with an array that the caller frees (NULL when it is empty), or -1. */
int Get_App_Token_Support_List(APP_TOKEN_SUPPORT **list, int *count);

OSTRA_END_DECLS
