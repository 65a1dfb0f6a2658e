#pragma once

/*
 * The library's own SMTP client: one plain connection to port 25 of a mail server per recipient, which
 * gets the unit's name, address, date and time, the level when it is not NULL, and the body. A process
 * holds one connection at a time, which chat and get_response use: deliveries must not run in two
 * threads at once.
 */

#include <ostra/decls.h>
#include <stdio.h>

OSTRA_BEGIN_DECLS

/** The account of AUTH LOGIN: two texts of at most 93 characters. */
typedef struct SMTP_LOGIN {
    char user[129];
    char password[129];
} SMTP_LOGIN;

/**
 * Delivers to each address of `recipients`, separated by ';' or newlines (the first 20). Returns the result
 * of the last delivery: 0, the failing reply code, or 1 for any other failure; 0 for no address.
 */
int Send_Mail(const char *subject, const char *body, const char *recipients, const char *server,
              const char *level);
/** The same, logging in with AUTH LOGIN after EHLO (or HELO, when EHLO is refused). */
int Send_Mail_Auth(const char *subject, const char *body, const char *recipients, const char *server,
                   const char *level, const SMTP_LOGIN *login);

/** One delivery, naming the unit `name`; 0, the failing reply code, or 1. */
int send_single_mail(const char *name, const char *subject, const char *body, const char *recipient,
                     const char *server, const char *level);
int send_single_mail_auth(const char *name, const char *subject, const char *body, const char *recipient,
                          const char *server, const char *level, const SMTP_LOGIN *login);

/** Sends one command to the connected server and returns get_response(); 1 without a connection. */
int chat(const char *format, ...) __attribute__((format(printf, 1, 2)));
/**
 * Reads one reply, all lines of a continued one: 0 for a code below 400; the code of a failure, whose
 * last line is written to /tmp/SMTP_tmp.log; 1 when the server closed the connection or said nothing
 * that has a code.
 */
int get_response(void);

/** 1 when "SMTP Authentication" of section "Alert" is "ON" in any letter case, else 0. */
int Is_SMTP_auth_on(void);

/**
 * Copies `in` to `out` quoted-printable: lines of at most 73 characters, hard line ends as LF and soft
 * breaks as "=" CR LF; '=', control characters, bytes above 126, a '.' that begins a line and the 'F' of
 * "From " after a line end are written as '=' and two hexadecimal digits.
 */
void toqp(FILE *in, FILE *out);

OSTRA_END_DECLS
