#pragma once

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** A field that a setter leaves as it is stored. */
#define SHIELD_UNCHANGED 0xFFFFFFFFu

/** How one service blocks clients that fail to log in too often: services 1 to 10 are SSH, Telnet, NFS,
    FTP, HTTP, SMB, AFP, VORL, rsync and ICMP. Arrays hold 10 records indexed by service; the array
    operations use records 1 to 9. */
typedef struct {
    unsigned int Index;
    unsigned int Enabled;
    unsigned int Interval;
    unsigned int Max_Login_Times;
    unsigned int Keep_Block_Interval;
} SHIELD_SERV_SETTING;

/** Switches the address block on when it is off; returns 1. */
int Is_Shield_Enabled(void);
/** The same for the account lock-out; returns 1. */
int Is_Account_Shield_Enabled(void);
/** Switches the address block; off also switches it off for services 1 to 9. Returns non-zero on success,
    else 0. */
int Enabled_Shield(int on);
/** The same for the account lock-out. Returns 0, or -1 on failure. */
int Enabled_Account_Shield(int on);

/** Fill `rec` with the address block (or account lock-out) of service `index`. Return 0, or -1 for a NULL
    `rec` or an index outside 1 to 10, which leaves the index and zeros in `rec`. */
int Get_One_Serv_Setting(int index, SHIELD_SERV_SETTING *rec);
int Get_Account_Shield_One_Serv_Setting(int index, SHIELD_SERV_SETTING *rec);
/** Store the service's switch and each other field of `rec` that is not SHIELD_UNCHANGED. Return 0, or -1
    when `rec` is NULL, its index is outside 1 to 10 (nothing is written) or the settings cannot be written.
 */
int Set_One_Serv_Setting(const SHIELD_SERV_SETTING *rec);
int Set_Account_Shield_One_Serv_Setting(const SHIELD_SERV_SETTING *rec);
/** The same for records 1 to 9 of an array of 10. */
void Get_Serv_Setting(SHIELD_SERV_SETTING *array);
void Set_Serv_Setting(const SHIELD_SERV_SETTING *array);
void Get_Account_Shield_Serv_Setting(SHIELD_SERV_SETTING *array);
void Set_Account_Shield_Serv_Setting(const SHIELD_SERV_SETTING *array);

/** The scope of the account lock-out (default 0). The setter returns 0, or -1 on failure. */
int Get_Account_Shield_Scope(void);
int Set_Account_Shield_Scope(int scope);

/** 1 when the administrator is to be told of the default blocking settings: once, on a unit that had ban
    settings before; else 0. */
int Is_Shield_Send_Default_Notication(void);

OSTRA_END_DECLS
