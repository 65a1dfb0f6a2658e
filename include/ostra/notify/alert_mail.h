#pragma once

/*
 * Alert mails: their settings in section "Alert" of the main configuration, and mails composed from the
 * template /home/httpd/cgi-bin/html/email.tpl or as plain text and handed to /usr/sbin/sendmail. Until
 * /tmp/.boot_done exists, mails wait in the spool /tmp/alert_mail_queue for Send_Mail_From_Queue.
 *
 * The senders return, per recipient: 0 when the mail was sent or spooled; 1 when there is no SMTP server
 * or the recipient is empty or holds a line break, '<' or '>'; 2 when the spool cannot be made; 3 when the
 * mail file cannot be written; else sendmail's raw wait status, or -1 when it could not be started.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Stores "Alert Level" in `level` (0 first); 0, or -EINTR when it is empty or not all digits. */
int Get_Alert_Level(unsigned int *level);
/** 0, or -EIO when the write fails. */
int Set_Alert_Level(int level);

/**
 * The recipients, separated by ',' (or newlines); "Sender" when the list is empty or begins with ','.
 * 0, or -EINTR when that fallback is empty too.
 */
int Get_Alert_Mail_Address(char *buffer, int size);
/** Stores the list, each line end as ','; 0, or -EIO. */
int Set_Alert_Mail_Address(const char *list);

/** The SMTP server, "mailhub" of /etc/config/ssmtp/ssmtp.conf (default "smtp"); 0, or -EINTR when empty. */
int Get_Alert_SMTP_Server_IP(char *buffer, int size);
/** Stores "SMTP IP", which nothing in the library reads back; sendmail's configuration is not changed. */
int Set_Alert_SMTP_Server_IP(const char *name);

/** "SMTP Authentication" (default "OFF"), "SMTP User Name" and "SMTP Password", the last one decoded.
 * Each returns 0, or -EINTR when the value is empty. */
int Get_Alert_SMTP_Auth(char *buffer, int size);
int Get_Alert_SMTP_Username(char *buffer, int size);
int Get_Alert_SMTP_Password(char *buffer, int size);
/** Store them, the password encoded; 0, or -EIO. */
int Set_Alert_SMTP_Auth(const char *value);
int Set_Alert_SMTP_Username(const char *user);
int Set_Alert_SMTP_Password(const char *password);

/** "Plain Text" (default 0): non-zero sends plain mails even when the template exists. */
int Get_Alert_SMTP_Plain_Text(void);
/** 0, or -1 when the write fails. */
int Set_Alert_SMTP_Plain_Text(int on);
/** "SMTP_FW_UPDATE" (default 1): non-zero lets firmware-update notices go out by mail. */
int Get_SMTP_FW_Update(void);
/** 0, or -1 when the write fails. */
int Set_SMTP_FW_Update(int on);

/**
 * Mails the unit's name, address, date and time, the level when it is not NULL, and the body to every
 * recipient of Get_Alert_Mail_Address (the first 20). Returns the result of the last one, 0 for none.
 */
int Send_Alert_Mail(const char *subject, const char *body, const char *level);
/** The same with the body alone. */
int Send_Alert_Mail_Without_Level(const char *subject, const char *body);

/** Composes one mail and sends it at once; the composer's result or sendmail's status. */
int send_mail_now(const char *subject, const char *body, const char *recipient, const char *level);
int Send_Mail_Now_Without_Level(const char *subject, const char *body, const char *recipient);

/** Composes one mail into the spool; the composer's result. The spool file stays even when that fails. */
int Send_Mail_To_Queue(const char *subject, const char *body, const char *recipient, const char *level);
int Send_Mail_To_Queue_Without_Level(const char *subject, const char *body, const char *recipient);

/**
 * Sends the spooled mails with the unit's current address, removing each one that was sent or that
 * sendmail refused. An exit status of 4 or 5 from sendmail, or no sendmail at all, ends the pass and keeps
 * that mail and the rest. Leaves "/" the current folder. 0, or 3 when the spool cannot be opened.
 */
int Send_Mail_From_Queue(void);

OSTRA_END_DECLS
