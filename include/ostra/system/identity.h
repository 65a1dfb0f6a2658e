#pragma once

/* Which unit this is: its names, firmware, model and edition, and the small hardware facts shown beside
 * them. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/* Each getter fills `buffer` with the setting, or its default when the key is absent, cut to `size`. */

/** The host and NetBIOS name; 0, or -EINTR when nothing could be read. */
int Get_Server_Name(char *buffer, int size);
/** The server description; 0 or -EINTR. */
int Get_Server_Comment(char *buffer, int size);
/** The SMB workgroup; 0 or -EINTR. */
int Get_Workgroup_Name(char *buffer, int size);
/** The sub-model name; 0 or -EINTR. */
int Get_SubModel_Name(char *buffer, int size);
/** The NetWare name, or the server name's first 13 characters followed by "NW" when none is set; 0 or
 * -EINTR. */
int Get_Netware_Server_Name(char *buffer, int size);

/* The factory facts, from the default configuration; each returns 0, or the reader's negative result. */
int Get_System_Version(char *buffer, int size);
int Get_System_Number(char *buffer, int size);
int Get_Build_Number(char *buffer, int size);
int Get_Patch_Number(char *buffer, int size);
int Get_Model_Name(char *buffer, int size);
int Get_Internal_Model_Name(char *buffer, int size);
/** The model as the platform names it for display; the reader's negative result, else the platform's. */
int Get_Display_Model_Name(char *buffer, int size);
/** The factory date of the installed patch, as a number; 0 when there is none. */
int Get_Patch_Install_Date(void);

/** The first line of the boot configuration; 0, or -EINTR with "XK-NASXXX" when it cannot be read. */
int Get_Platform_Name(char *buffer, int size);
/** The model type of the board; 1 when it cannot be read. */
int Get_Model_Type(void);
/** -1 always. */
int Get_CPU_Model(void);
/** The code page as a number, such as 850; 0 when nothing could be read. */
int Get_System_Codepage(void);

/* 1 or 0. */
int Is_Generic_Version(void);
int Is_RU(void);
int Is_STORAGE_V2(void);
int Is_HVX_Installed(void);
int Is_EncryptFS_Support(void);
int Is_External_EncryptFS_Support(void);
int Is_Realtime_Transcoding_Support(void);
int Is_ECC_Ram(void);

/**
 * Stores the server name, rewrites the hosts file and has every service that advertises the name take it
 * up; with `restart` set the unit is also asked to reboot. Returns -EINVAL, before anything is done, for a
 * name that a program would take for an option or that holds a blank, a tab or "#"; -EIO when it cannot be
 * stored; else the raw wait status of the UPnP daemon's restart.
 */
int Set_Server_Name(const char *name, int restart);
/** Stores the server description; 0 or -EIO. */
int Set_Server_Comment(const char *text);
/** Stores the workgroup; 0 or -EIO. */
int Set_Workgroup_Name(const char *name);
/** Stores the NetWare name and, with `restart` set, reboots the unit; 0 or -EIO. */
int Set_Netware_Server_Name(const char *name, int restart);
/** Stores the code page and passes it to the file services; 0 or -EIO. */
int Set_System_Codepage(int page);
/** Stores a version in the main configuration, which Get_System_Version does not read; 0 or -EIO. */
int Set_System_Version(const char *text);
/**
 * Gives the lines of the hosts file for the first LAN address the name twice. Returns 0, also when there is
 * no hosts file, or -1 when the file could not be rewritten.
 */
int Modify_Hosts(const char *name);
/** Sets (non-zero) or clears the marker that keeps the web server's scripts from restarting it. */
void No_Restart_HTTPD_FLAG(int on);

/** The board's hardware-version code, read once per process; 0 when it cannot be read. */
int Get_Model_Num(void);
/* 1 when the board is of that model, else 0. */
int Is_358(void);
int Is_558(void);
int Is_758(void);
int Is_758U(void);
int Is_353(void);
int Is_553(void);
int Is_753(void);
int Is_753U(void);
int Is_JW538(void);
int Is_335(void);
int Is_335P(void);
int Is_535P(void);
int Is_535(void);
int Is_735(void);
int Is_x92_New_MB(void);
int Is_x98_Pro(void);
/* No unit of this line has these: 0 always. */
int Is_x12_ProII(void);
int Is_x12_Plus(void);
int Is_x02_Pro(void);
int Is_x32_ProII(void);
int Is_x32_Plus(void);
int Is_usb3_support(void);
int Get_CPU_Variant_By_Model(void);
int Is_Max_Vol_Size_16TB(void);
int Is_Max_Vol_Exp_Size_16TB(void);
/** 1 always. */
int CouldPROIIUpdate(int model);

/** 1 when the board can save energy when it is off, else 0. */
int Is_EUP_support(void);
/** 1 when the board can come back on after a power loss, else 0. */
int Get_Power_Recovery_Support(void);
/** The number of USB slots. */
int Get_USB_Slot_Count(void);
/** After a power loss: 0 stay off, 1 come back on, 2 return to the last state. Returns 0. */
int Set_Power_Recovery_Mode(int mode);
/** The mode as Set_Power_Recovery_Mode takes it. */
int Get_Power_Recovery_Mode(void);
/**
 * Switches energy saving when off. Switching on also turns off wake-on-LAN and the power schedule, sets
 * power recovery to return to the last state, and returns what reloading the crontab returns once the
 * start-up line is gone; switching off returns -1.
 */
int Set_EuP(int on);
/** 1 when energy saving is on, else 0. */
int Get_EuP(void);
/** Writes "1.0"; 0 when the board's version file can be read, else -1. */
int Get_Hardware_Version(char *buffer, int size);

enum { UPLOAD_MODEL_SIZE = 16, UPLOAD_VERSION_SIZE = 16 };
/**
 * Reads the model and the version from the trailer of a firmware image, 16 bytes each and not terminated.
 * Returns 0; -1 when the image cannot be opened; -2 when it has no trailer.
 */
int Get_Upload_Model_Version(const char *path, char model[16], char version[16]);

/** A language of the web interface: the code of its cookie and of its language files. */
typedef struct LANGUAGE_COOKIE {
    char cookie[8];
    char file[8];
} LANGUAGE_COOKIE;

/** The 24 languages, ended by a row of empty texts. */
extern const LANGUAGE_COOKIE LANGUAGE_COOKIE_MAP[25];

/** 1 when `code` is a cookie code of the table, in the same case; else 0. */
int Is_Valid_Language(const char *code);
/** The file code of a cookie code in any case, or "eng" for an unknown one, cut to `size`; 0. */
int Change_Language_Cookie_To_File(const char *code, char *out, int size);

OSTRA_END_DECLS
