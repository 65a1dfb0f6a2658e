#pragma once

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** A user's e-mail address. */
typedef struct {
    char User[33];
    char Email[256];
} USER_EMAIL_INFO;

/** All users' addresses, in the order stored, in an array for the caller to free, with their number in
    `count` and 0 in `err`. NULL when the list cannot be read (`err` -2202), memory ran out (-2203) or a
    pointer is NULL. */
USER_EMAIL_INFO *Get_User_Email_List(int *count, int *err);
/** 1 when `user` has an address, else 0. */
int Is_User_Email(const char *user);
/** Fills `out` with the address of `user`, whose name (cut to 32 characters) it receives first. Returns 0
    (also for a NULL `out`, which is left alone), -1 when `user` is NULL or has no address, -2 when the list
    cannot be read. */
int Get_One_User_Email(const char *user, USER_EMAIL_INFO *out);
/** Gives `user` (cut to 32 characters) the address `email` (cut to 255, trailing line ends removed), which
    must hold an '@' and a '.'. Returns 0; -2204 when `user` is NULL, empty or holds ':' or a line end;
    -2205 when the user already has an address; -2206 when `email` is NULL, not an address or holds ':' or
    a line end; -2202 when the list cannot be written. */
int Add_One_User_Email(const char *user, const char *email);
/** Replaces the address of `user`. Returns 0; -2204 and -2206 as `Add_One_User_Email`; -2201 when the user
    has no address; -2202 when the list cannot be read; -1 when it cannot be stored. */
int Edit_One_User_Email(const char *user, const char *email);
/** Removes the address of `user`. Returns 0; -2201 when `user` is NULL or has no address; -2202 when the
    list cannot be read; -1 when it cannot be stored. */
int Remove_User_Email(const char *user);

OSTRA_END_DECLS
