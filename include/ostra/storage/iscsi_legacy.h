#pragma once

/* The settings of the older iSCSI target model in "/etc/config/iscsi.conf": numbered targets and LUNs. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

#define ISCSI_LEGACY_MAX 256

/** One target of the older model. */
typedef struct ISCSI_TARGET_INFO {
    int tid;
    int enable;
    char name[33];      /**< lower case */
    int authentication; /**< 0 none, 2 mutual, else incoming only */
    char user[256];
    char password[20];
    char init_user[256];
    char init_password[20];
    char serial[64];
    int lun_count;
    int header_digest;
    int data_digest;
    int luns[ISCSI_LEGACY_MAX];
    int io_modes[ISCSI_LEGACY_MAX]; /**< 0 read-only, 2 read-write, else write-back */
} ISCSI_TARGET_INFO;

/** One LUN of the older model. */
typedef struct ISCSI_LUN_INFO {
    int file_count;
    char path[256]; /**< an image file, or "<base>:<count>" for a set of them */
    int capacity;   /**< MiB */
    int sparse;
    int threshold;
} ISCSI_LUN_INFO;

/** 1 when the service is on, else 0; the setter returns the settings write's result (non-zero on success). */
int Is_iSCSI_Enabled(void);
int CfgEnable_iSCSI_Service(int on);
/** 1 when iSNS registration is on, else 0. */
int Is_iSNS_Enabled(void);
/** Copies the iSNS server's address; the length copied. */
int Get_iSNS_Server(char *server, int size);
/** The number of targets; the highest target number and the number of LUNs (256 outside 1 to 256). */
int Get_iSCSI_Target_Num(void);
int Get_MAX_iSCSI_Target_Num(void);
int Get_MAX_iSCSI_LUN_Num(void);
/** The portal's port (3260 when unset); the setter returns the settings write's result. */
int Get_iSCSI_Port(void);
int Set_iSCSI_Port(int port);
/** Store or read the iSNS switch and server; 0 (the setter: -1 for a server that cannot be stored). */
int CfgSet_iSNS_Info(int on, const char *server);
int CfgGet_iSNS_Info(int *on, char *server, int size);

/** Fills the record of target `tid`; 0, or -1 for NULL or a target without a name. */
int Get_iSCSI_Target_Info(int tid, ISCSI_TARGET_INFO *target);
/**
 * Writes target `tid` with its first "lun_count" LUN numbers and IO modes (at least one). 0; -1 for NULL, a
 * list longer than 63 characters or a name or account holding ","; -ENOENT for a number outside 1 to 256.
 */
int Set_iSCSI_Target_Info(int tid, ISCSI_TARGET_INFO *target);
/** Fills the record of LUN `lun`; 0, or -1 for NULL or a LUN without an image. */
int Get_iSCSI_LUN_Info(int lun, ISCSI_LUN_INFO *info);
/** Writes LUN `lun`; 0, or -1 for NULL or an image path holding ",". */
int Set_iSCSI_LUN_Info(int lun, ISCSI_LUN_INFO *info);
/** The creation status that the CGI programs keep; -1 for a number outside 1 to 256. */
int CfgSetTargetCreateStatus(int tid, int status);
int CfgGetTargetCreateStatus(int tid);
/** Stores the target's unit serial number; the write's result, -1 for a number outside 1 to 256. */
int CfgSetTargetUnitSerialNum(int tid, const char *serial);

/**
 * Fills the record of the target of that IQN and, when it has LUNs, sets `*luns` to an array of their
 * records that the caller frees. 0; -1 for a NULL IQN; -ENOENT for an unknown one or no memory.
 */
int CfgGetTargetInfoByName(const char *iqn, ISCSI_TARGET_INFO *target, ISCSI_LUN_INFO **luns);
/** Writes the target of that IQN; -1 when it is unknown, else as Set_iSCSI_Target_Info. */
int CfgSetTargetInfoByName(const char *iqn, ISCSI_TARGET_INFO *target);
/** Empties the target of that IQN and deletes its LUNs' images; 0 (also for an unknown IQN), -1 for NULL. */
int CfgDeleteTargetByName(const char *iqn);
/** Stores a new target with one new LUN; the target's number, or -1 when no number or LUN is free. */
int CfgAddTargetInfo(ISCSI_TARGET_INFO *target, ISCSI_LUN_INFO *lun);

/** The IQN of a target's short name; returns `iqn`. */
char *Get_IQN_From_Target_Name(const char *name, char *iqn, int size);
/** Copy the naming authority, the model word and the unit string of IQNs, lower case; return the buffer. */
char *Get_iSCSI_Company_Info(char *buffer, int size);
char *Get_iSCSI_Model_Name(char *buffer, int size);
char *Get_Uni_String(char *buffer, int size);
/** Lower-cases the text in place and returns it. */
char *ToLowerString(char *text);
/** Compares ignoring the case of ASCII letters: the difference of the first differing bytes, or 0. */
int str_case_compare(const char *a, const char *b);
/** The file's size in whole MiB, 0 when it cannot be read. */
int GetFileSizeByName(const char *path);
/** An image's size in MiB: the sum over its files for "<base>:<count>". */
int Get_iSCSI_LUN_Size(const char *image);
/** Deletes the LUN's image files (the path is cut at its ":"); 0, or the error number of the last failure. */
int RemoveLunImageFiles(ISCSI_LUN_INFO *info);

OSTRA_END_DECLS
