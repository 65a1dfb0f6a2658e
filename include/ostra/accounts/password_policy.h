#pragma once

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** How often users must change their passwords. */
typedef struct {
    int Force_Change; /**< whether users must change their passwords */
    int Max_Days;     /**< the age in days after which a password must change */
    int Notify;       /**< whether users are warned before their password expires */
} FORCE_CHANGE_PW_INFO;

/* The password rules that the management interface and the login programs keep. The library stores them and
   checks no password against them. Each getter returns the stored number, or the default shown; each setter
   returns non-zero when it stored the number, else 0. */

/** Whether passwords must follow the rules (default 0). */
int Get_Password_Constraints(void);
int Set_Password_Constraints(int value);
/** Which kinds of character a password must hold (default 3). */
int Get_Password_Constraint01_Opt(void);
int Set_Password_Constraint01_Opt(int value);
/** Whether a password must hold a letter (default 0). */
int Get_Password_Constraint01_Letter(void);
int Set_Password_Constraint01_Letter(int value);
/** Whether passwords have a least length (default 1). */
int Get_Min_Password_Limit_Enable(void);
int Set_Min_Password_Limit_Enable(int value);
/** The least length of a password (default 8). */
int Get_Min_Password_Limit(void);
int Set_Min_Password_Limit(int value);

/** Fills `info` with the forced change (default 0), the maximum age (default 90 days) and the warning switch
    (default 0). Returns 0, or -1 for a NULL `info`. */
int Get_Force_Change_PW(FORCE_CHANGE_PW_INFO *info);
/** Stores the three settings of `info` in that order. Returns 0, or -1 for a NULL `info` or at the first
    that cannot be stored. */
int Set_Force_Change_PW(const FORCE_CHANGE_PW_INFO *info);
/** 1 when the forced change was never set (or holds -1), else 0. */
int Is_First_Force_Change_PW(void);

OSTRA_END_DECLS
