#pragma once

/* The FTP server's settings, in section "FTP" of the main configuration, as one record and key by key. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** "SSL MODE" bits. */
enum {
    FTP_SSL_PLAIN_LOGIN = 1, /**< logins without TLS are allowed */
    FTP_SSL_ENGINE = 2,      /**< TLS is on */
    FTP_SSL_TLS10 = 4,       /**< offer TLS 1.0 and up */
    FTP_SSL_TLS11 = 8,       /**< offer TLS 1.1 and up */
    FTP_SSL_TLS12 = 16       /**< offer TLS 1.2 and up, when TLS 1.3 is allowed */
};

/** "Passive Enabled" when the stored port range is used. */
#define FTP_PASSIVE_RANGE 2
/** "Bandwidth type": limits for the whole server, or for each user. */
enum { FTP_BANDWIDTH_WHOLE = 1, FTP_BANDWIDTH_USER = 2 };

/** One FTP configuration. Callers allocate it; the layout is fixed. */
typedef struct FTP_TAG {
    char ServerName[256];
    int Enable;
    int Port;
    int MaxInstances;
    int AllowAnonymous;
    int MaxAnonymous;
    char User[20]; /**< the anonymous account */
    char Group[20];
    char DefaultRoot[256]; /**< the FTP root folder, which holds one link per share */
    char Home[32];         /**< anything but "no" starts users in their home folder */
    int Unicode;
    int CodePage;
    int reserved1;
    int SslMode;
    int PassiveMode;
    int PassiveStart;
    int PassiveEnd;
    int BandwidthEnabled;
    int BandwidthType;
    int WholeMaxDownload;
    int WholeMaxUpload;
    int UserMaxDownload;
    int UserMaxUpload;
    int MaxConnPerAccount;
    int EnableUserWanIp;
    int reserved2[2];
    char WanIp[128];
    int EnableCustomRoot;
    char CustomRootPath[512];
    int WelcomeMessage;
    int Compression;
    int CompressionMode;
    int Worm;
    int RateLimit;
} FTP_TAG;

/** Fills the record from the settings, a missing key giving its default; the reserved words are left alone,
 *  and so is CompressionMode while compression is off. Returns 0. */
int Ftp_Read_Tag(FTP_TAG *tag);
/** The same, through the main-file accessors. Returns 0. */
int Ftp_Read_Old_Tag(FTP_TAG *tag);
/**
 * Stores the record in one replacement of the file, and then corrects it in place as it was stored: a port
 * outside 1 to 65535 becomes 21, MaxInstances below 1 becomes 30, MaxAnonymous below 1 becomes 1 and
 * CompressionMode 0 becomes 1. The code page is stored as "CharsetRemote". Returns 0, or -EIO when nothing
 * was written: the write failed, or a text fills its field with no NUL or holds a line break, or the account,
 * group or WAN address is not one word.
 */
int Ftp_Write_Tag(FTP_TAG *tag);

/** The "SSL MODE" bits, 1 when unset. */
int Get_SSL_Mode(void);
/** Stores the "SSL MODE" bits. Returns 1, or 0 when the write failed. */
int Set_SSL_Mode(int mode);

/** Returns "Passive Enabled" (1 when unset) and stores "Start" and "End" (55536 and 56559 when unset). */
int Get_Passive_Ports(int *start, int *end);
/** Stores the mode, and with FTP_PASSIVE_RANGE also the range. Returns the last write's 1, or 0. */
int Set_Passive_Ports(int mode, int start, int end);

/** "Bandwidth Enabled", 0 when unset. */
int Is_Bandwidth_Enabled(void);
/** Switches the limit on and stores it as Set_Bandwidth_Info does, whose result it returns. */
int Enable_Bandwidth(int type, int down, int up);
/** Switches the limit off. Returns 1, or 0 when the write failed. */
int Disable_Bandwidth(void);
/** "Bandwidth type", FTP_BANDWIDTH_WHOLE when unset. */
int Get_Bandwidth_Type(void);
/** Stores the type and the two rates of that type. Returns the last write's 1, or 0. */
int Set_Bandwidth_Info(int type, int down, int up);
/** Store the rates for each user and for the whole server; 100 and 20 when unset. Return 0. */
int Get_User_Bandwidth_Info(int *down, int *up);
int Get_Whole_Bandwidth_Info(int *down, int *up);

/** "Max connection per account", 10 when unset. */
int Get_Max_Conn_Per_Account(void);
/** Stores the limit of connections for each account. Returns 1, or 0 when the write failed. */
int Set_Max_Conn_Per_Account(int count);

OSTRA_END_DECLS
