#pragma once

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** A user whom the RADIUS server authenticates itself. */
typedef struct {
    char name[33];
    char password[33];
    char description[501];
    int vlan; /**< the VLAN that the server returns, -1 for none */
    int enabled;
} RADIUS_USER;

/** 0 when `text` has `min` to `max` characters, all letters or digits; -1 when its length is outside that,
    -2 when it holds another character. */
int Is_Alphabets(const char *text, int min, int max);

/** The number of users' lines; 0 when there is no list. */
int get_total_user(void);
/** 1 when a user is named exactly `name`, else 0. */
int Is_Radius_User(const char *name);
/** Fills `rec` from a stored line, whose ':' become NULs. Returns 0, or -2008 when either is NULL or the line
    is not a user's. */
int Get_Radius_User_Field(char *line, RADIUS_USER *rec);
/** All users, in an array for the caller to free, with their number in `count` and 0 in `err`. NULL when
    there is no list (`err` -2001) or memory ran out (-2005). */
RADIUS_USER *Get_Radius_User_List(int *count, int *err);
/** The users numbered `start` to `end` from 1 (0 and 0: all), or of those whose name holds `search` in any
    letter case; `total`, when given, receives the number of users or matches. As `Get_Radius_User_List`,
    and -2011 for a negative or reversed range. */
RADIUS_USER *Get_Radius_User_List_V2(int start, int end, const char *search, int *total, int *count,
                                     int *err);
/** Adds a user. Returns 0; -2009 for a NULL name; -2011 for a name not of 1 to 32 letters or digits or a
    password not of 8 to 32; -2007 when the name is taken; -2006 at 16,000 users; -2010 for a NULL password;
    -2014 for a VLAN above 4095; -2015 for a description of more than 500 characters or with ':' or a line
    end; -2001 when the list cannot be written. */
int Add_One_Radius_User(const char *name, const char *password, int enabled, int vlan,
                        const char *description);
/** Changes a user; a NULL or empty password keeps the stored one, and so does a NULL description. Returns
    0, the codes of `Add_One_Radius_User`, -2008 when there is no such user, -2001 when the list cannot be
    read and -1 when it cannot be stored. */
int Edit_One_Radius_User(const char *name, const char *password, int enabled, int vlan,
                         const char *description);
/** Enables or disables a user. Returns 0, -2009 for a NULL name, -2008 when there is no such user, -2001 when
    the list cannot be read and -1 when it cannot be stored. */
int Enable_One_Radius_User(const char *name, int enabled);
/** Removes a user. Returns 0 (also for an unknown name), -2008 for a NULL name, -2001 when the list cannot be
    read and -1 when it cannot be stored. */
int Remove_Radius_User(const char *name);

OSTRA_END_DECLS
