#pragma once

/*
 * The unit's client for the cloud relay service's naming side: the service's settings, kept in
 * "/etc/config/zavoddns.conf" (the file of record) and in a working copy in RAM, "/var/zavoddns.conf", the
 * requests that check, register, release and update the unit's name, and the schedule of address checks.
 * Each setter first creates the two files and "/etc/config/zddns_users.conf", empty, when they are missing;
 * a setter's result is the platform writer's, non-zero on success, unless it says otherwise.
 */

#include <ostra/decls.h>

#include <stdint.h>

OSTRA_BEGIN_DECLS

/** The local result codes of the cloud relay client and of its users and mail. */
enum {
    SKYRELAY_NAME_TAKEN = -201,     /**< the name is reserved, or another unit holds it */
    SKYRELAY_NAME_INVALID = -202,   /**< length or characters */
    SKYRELAY_UNREACHABLE = -203,    /**< no answer, no code in it, or an unexpected code */
    SKYRELAY_REFUSED = -204,        /**< the service refused the request */
    SKYRELAY_KEY_REFUSED = -205,    /**< the service refused the request key */
    SKYRELAY_BAD_LINE = -206,       /**< a malformed line, or the user is not in the file */
    SKYRELAY_NO_FILE = -207,        /**< a request, user, status or mail file cannot be opened or made */
    SKYRELAY_BAD_RANGE = -208,      /**< a page range is invalid */
    SKYRELAY_NO_MEMORY = -209,      /**< memory ran out */
    SKYRELAY_NULL_USER = -210,      /**< a NULL user name */
    SKYRELAY_USER_EXISTS = -211,    /**< the user exists already */
    SKYRELAY_NO_MAIL_SERVER = -213, /**< no mail server, or the user is not a cloud user */
    SKYRELAY_NO_ADDRESS = -214,     /**< the user has no e-mail address, or no reset key could be made */
};

/** The service's state, as the RAM copy holds it. The two reserved texts are left as the caller passed them.
 */
typedef struct {
    int32_t Enable;
    char Reserved1[264];
    int32_t Check_Interval; /**< minutes between address checks */
    char Reserved2[257];
    char Wan_IP[257];        /**< the public address last used in a request */
    int64_t Last_Check_Time; /**< seconds since the epoch */
    int64_t Next_Check_Time;
    int64_t Last_Update_Time; /**< of the last answer */
    int32_t Return_Code;      /**< 1 never registered, 0 registered, else a local code */
} ZAVODDNS_INFO;

/** Switches the service on or off in the RAM copy, then in the file of record, whose write it returns. */
int Enable_ZAVODDNS_Config(int on);
/** "Enable" of the file of record: 1 when the service is on, else 0 (also when the key is missing). */
int Is_ZAVODDNS_Enabled(void);
/** Minutes between address checks; a stored value of 0 or less reads as 60, which is then written to both
    files. */
int Get_ZAVODDNS_Check_IP(void);
/** Writes the interval to both files and schedules the checks anew; the write to the file of record. */
int Set_ZAVODDNS_Check_IP(int minutes);
/** Schedules the address check in the crontab by the switch and the interval: every hour at the current
    minute for 60, every `minutes` below it, never above it. 0, or 1 when the crontab cannot be read or
    written. */
int ZAVODDNS_Update_Crontab(void);

/**
 * Copies the unit's name under the service's domain ("Host Name", empty when missing) and the service
 * domain ("Domain Name Server", the service's default domain when missing) from the file of record into the
 * two buffers, each cut to its size. 0, or -1 when a buffer is NULL or its size below 1.
 */
int Get_ZAVODDNS_DNAME(char *host, int host_size, char *domain, int domain_size);
/** Stores the host name and the service domain in the file of record: non-zero when both were written,
    -1 when either is NULL. */
int Set_ZAVODDNS_DNAME(const char *host, const char *domain);

/** The access code of the cloud sharing, from the file of record or from the RAM copy; the length copied. */
int Get_ZAVODDNS_CloudKey(char *buffer, int size);
int Get_ZAVODDNS_CloudKey_Form_Ram(char *buffer, int size);
/** Stores the access code in both files (the write to the file of record), or in the RAM copy only; -1
    unless it has 6 to 20 characters. The files are then readable by their owner only. */
int Set_ZAVODDNS_CloudKey(const char *code);
int Set_ZAVODDNS_CloudKey_To_Ram(const char *code);

/** Records the code of an answer in both files, with the time of the answer, and starts the count of checks
    again. Non-zero when every write succeeded. */
int Set_ZAVODDNS_Return_And_Update_Time(int code);
/** Records an address check in the RAM copy: its time, the time of the next one and the count of checks;
    returns the write of the next time. */
int Set_ZAVODDNS_Check_Time(void);
/** Fills `info` from the RAM copy and returns its return code; -1 for a NULL `info`. */
int Get_ZAVODDNS_Information(ZAVODDNS_INFO *info);

/** 0 for a valid name, 1 for one of the wrong length or characters (3 to 30 letters, digits and dots), 2
    for a reserved one. */
int Is_Valid_SkyRelay_Name(const char *name);
/** Asks the service whether the name is free: 0, or a local code. Nothing is recorded. The second form asks
    once more with a fresh public address when the service refused the request key. */
int Check_SkyRelay_Name_Ex(const char *host, const char *domain);
int Check_SkyRelay_Name(const char *host, const char *domain);
/** Registers the unit's name: 0, or a local code, which is recorded; a name that another unit holds switches
    the service off. */
int Set_SkyRelay_DDNS(const char *host, const char *domain);
/** Releases the unit's name: 0, or a local code, recorded as for a registration. */
int Disable_SkyRelay_DDNS(void);
/** Writes the periodic request (a registration while the name is not registered, else an update) into a
    new temporary file, whose path goes to `path_out`: 0, or -207. The caller removes the file. */
int Create_Update_PostFile(char *path_out, int size, const char *wan_ip);
/** Posts a prepared request file: 0, or a local code; the code is recorded, and the service stays on. */
int Update_SkyRelay_DDNS(const char *path);
/** 0 when the service answers as expected, else -203. */
int Try_SkyRelay_Server(void);

OSTRA_END_DECLS
