#pragma once

/* The FTP server's configuration file, /etc/config/proftpd.conf, and the links of the FTP root folder. */

#include <ostra/decls.h>
#include <ostra/platform/shares.h>
#include <ostra/sharing/ftp_settings.h>
#include <stdio.h>

OSTRA_BEGIN_DECLS

/** Whether anonymous logins were on at the last generation. Not safe for threads. */
extern int allowanonymous;

/**
 * Relinks the FTP root folder to the shares and writes the whole configuration file from the settings.
 * Returns 0 when the file was replaced, 1 when it already held that text, and -1 when it could not be
 * written.
 */
int FTP_First_Create_Conf(void);

/**
 * The server's name of the character set of a code page, such as "UTF-8" for 999 or "CP950", copied to
 * `buffer`. Returns `buffer`, or an empty text when there is no buffer.
 */
const char *get_ftp_character_set_str(int code_page, char *buffer, int size);
/** Writes a line that gives `directive` the character set of a code page. Returns 0, or -1. */
int set_ftp_codepage(FILE *stream, const char *directive, int code_page);

/** 0 when a share of the list has both this name and this path, else -1. */
int ftp_link_valid(const char *name, const char *path, SMB_SHARE_INFO *list);
/** 0 when the FTP root folder holds the share's link and it leads to the share's path, else -1. */
int ftp_share_link_exist(FTP_TAG *tag, SMB_SHARE_INFO *share);

OSTRA_END_DECLS
