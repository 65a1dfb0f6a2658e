#pragma once

/*
 * The mail that tells a cloud user what the owner shares with them: composed from the HTML templates of
 * "/home/httpd/cgi-bin/sky_relay/mail" in the user's language, sent through sendmail, with a send status
 * for each user in "/var/send_mail.status". Result codes are those of <ostra/netservices/cloud_ddns.h>.
 */

#include <ostra/accounts/password_reset.h>
#include <ostra/decls.h>

#include <stdint.h>
#include <stdio.h>

OSTRA_BEGIN_DECLS

/** A user's send status. */
typedef struct {
    char Name[33];
    int32_t Code; /**< 2 being sent, 3 sent, 4 failed, 5 nothing to send */
} SEND_MAIL_STATUS;

/* The mail being composed, which ZAVODDNS_Send_Mail sets and the fill functions read: one mail at a time in
   a process. */
extern char gloub_sender[257];    /**< the sender's display name */
extern char gloub_user_name[33];  /**< the user */
extern char gloub_user_mail[289]; /**< the user's name in 33 bytes, then the user's e-mail address */
extern char mail_qname[257];      /**< the unit's cloud host name */
extern char mail_dname[257];      /**< the service domain */
extern char mail_to[256];         /**< the "To:" header */
extern char mail_from[128];       /**< the "From:" header */
extern char mail_subject[512];    /**< the "Subject:" header */
extern char NASName[128];         /**< the server name */
extern RESET_PWD_INFO reset_pwd;  /**< the reset key of the password link */
extern char mail_title[256];      /**< not used by these calls */

/** Writes the value of `token` to `out` and returns 0, or returns 1 for a token it does not know. */
typedef int (*HTML_FILL)(FILE *out, const char *token, void *arg);

/** Composes the mail that tells `user` what is shared, with a link for setting a password when
    `with_password_link` is set (not for the administrator or guest), and sends it. Returns sendmail's exit
    status (0 when sent); 0 when there is nothing to tell; -213 without a mail server or for a user that is
    not a cloud user; -214 when the user has no e-mail address that a header can hold, or no reset key could
    be made; -207 when the mail cannot be written. The user's send status follows. */
int ZAVODDNS_Send_Mail(const char *user, const char *language_cookie, int with_password_link);
/** Copies a template to `out`, handing each token (a name between two `delimiter` texts on one line) to
    `fill`, and writing back what it does not know, delimiters and all; with `fill` NULL every token is
    written back. 2 when the template cannot be read, 1 when `out` or `delimiter` is unusable or writing
    fails, else 0. */
int Output_Html_To_File(FILE *out, const char *template_path, const char *delimiter, HTML_FILL fill,
                        void *arg);
/** The fill function of the sharing sections: SENDER, SKYRELAY_NAME, USER_NAME, ACCESS_CODE,
   SKYRELAY_ADDRESS, MAIL_TO, MAIL_FROM, EMAIL_USER and MAIL_SUBJECT. */
int html_zavo_ddns_send_mail_replace(FILE *out, const char *token, void *arg);
/** The fill function of the password section: KEY, USER_NAME, ENDTIME, SKYRELAY_ADDRESS, WEB_ADMIN_PORT and
    CHANGE_PWD_URL. */
int html_change_pwd_replace(FILE *out, const char *token, void *arg);

/** Sets a user's send status, or removes it for code 0: 0; -210 for a NULL user, -206 for an empty name or
    one with ':' or a line end, -207 when the file cannot be read, -1 when it cannot be written. */
int Set_ZAVODDNS_Send_Mail_Status(const char *user, int code);
/** Every user's send status, in an array for the caller to free, and their number in `count`; NULL with
    `error` -207 when the file cannot be read, -209 when memory runs out. */
SEND_MAIL_STATUS *Get_ZAVODDNS_Send_Mail_Status(int *count, int *error);
/** Forgets every send status: 0, or -207. */
int Clean_ZAVODDNS_Send_Mail_Status(void);

OSTRA_END_DECLS
