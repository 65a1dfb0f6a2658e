#pragma once

#include <ostra/decls.h>

#include <stdint.h>

OSTRA_BEGIN_DECLS

/** A request to reset a user's password, valid for one day. */
typedef struct {
    char User[33];
    char Key[64];    /**< a random UUID text */
    uint64_t Expiry; /**< in seconds since the epoch */
} RESET_PWD_INFO;

/** Makes a request for `user` (cut to 32 characters), stores it and copies it to `out`. Returns 0; -1105
    for a NULL `user` or `out`, or a user that holds ':' or a line end; -1102 when no key could be made or
    the request cannot be stored. */
int Add_One_Reset_Pwd_By_User(const char *user, RESET_PWD_INFO *out);
/** All stored requests, in the order made, in an array for the caller to free, with their number in
    `count` and 0 in `err`. NULL when the requests cannot be read (`err` -1102), memory ran out (-1103) or a
    pointer is NULL. */
RESET_PWD_INFO *Get_Reset_Pwd_List(int *count, int *err);
/** 1 when a request holds `key` with this `expiry` and has not expired, else 0. The first request with
    `key` is copied to `out`, when it is not NULL, whatever the result. */
int Is_Valid_Key_Change_PWD_User(RESET_PWD_INFO *out, const char *key, uint64_t expiry);
/** Removes the first request with `key`. Returns 0; -1101 when `key` is NULL or no request holds it;
    -1102 when the requests cannot be read; -1 when they cannot be stored. */
int Remove_Reset_Pwd_By_Key(const char *key);
/** Removes the expired requests. Returns 0; -1102 when the requests cannot be read; -1 when they cannot be
    stored. */
int Clean_Reset_Pwd_Over_Endtime(void);

OSTRA_END_DECLS
