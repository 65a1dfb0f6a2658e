#pragma once

/* The DAAP music server, which shares the music library with players on the network. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 when the unit has the server, else 0. */
int Is_iTune_Available(void);
/** 1 when the server is switched on, else 0. */
int Is_iTune_Enabled(void);
/** Stores the switch and runs the server's start script either way; 0, or -EIO when it cannot be stored. */
int Enable_iTune(int on);
/** 1 when the server's own web pages are on, else 0. */
int Is_iTune_Web_Enabled(void);
/** Switches the server's web pages; 0, or -1. */
int Enable_iTune_Web(int on);
/** Copies the password of the server's web pages into `buf`; 0, or -1 when it is stored empty or `buf` is
 * NULL. */
int Get_iTune_Web_Password(char *buf, int size);
/** Stores the password of the server's web pages and gives it to the server; 0, or -1. */
int Set_iTune_Web_Password(const char *password);
/** Has the server's script reset its configuration; 0 when it succeeded, else -1. */
int Reset_iTune_Config(void);
/** Stores the code page of the music's tags, the system's for UTF-8; 0, or -1 for NULL. */
int Get_iTune_Codepage(int *codepage);
/** Stores the code page; 999 means UTF-8. Returns 0, or -EIO. */
int Set_iTune_Codepage(int codepage);
/** Stores whether clients must give a password; the profile writer's result, non-zero on success. */
int iTunes_Enable_Pass(int on);
/** The stored number: 1 when clients must give a password. */
int Is_iTunes_Pass_Enabled(void);
/** Copies the clients' password into `buf` of 257 bytes; returns its length, or -1 for NULL. */
int GetiTunesPassword(char *buf);
/** Stores the clients' password; the profile writer's result, non-zero on success. */
int SetiTunesPassword(const char *password);
/** Prints the settings as XML on standard output, the password left empty; returns 0. */
int GenerateiTuneSetting(void);
/**
 * Applies the switch, the password rule, the password (when clients must give one, and one is given) and the
 * code page; 0, or -EIO.
 */
int SetiTunesSetting(int on, int password_on, const char *password, int codepage);

OSTRA_END_DECLS
