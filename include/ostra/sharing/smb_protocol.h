#pragma once

/* The protocol levels of the SMB server, and whether its encryption is fast. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

enum {
    SAMBA_PROTOCOL_NT1 = 0,
    SAMBA_PROTOCOL_SMB2_02 = 1,
    SAMBA_PROTOCOL_SMB2_10 = 2,
    SAMBA_PROTOCOL_SMB3_00 = 3,
    SAMBA_PROTOCOL_UNKNOWN = 4
};

typedef struct SAMBA_PROTOCOL {
    const char *name;
    int level;
    int smb2;
    int large_mtu;
    int smb3;
} SAMBA_PROTOCOL;

/** One row per level, ended by a row with a NULL name and level SAMBA_PROTOCOL_UNKNOWN. */
extern const SAMBA_PROTOCOL samba_protocols[];

/** A program whose output tells whether the hardware or the server can speed up AES. */
typedef struct HW_ACCELERATOR {
    int id;
    const char *keyword;
    const char *command;
} HW_ACCELERATOR;

/** Both end with a row of id 4 and NULL texts. */
extern const HW_ACCELERATOR hw_accelerators[];
extern const HW_ACCELERATOR hw_acc_samba_lib[];

/** Copies the installed server's version text; 1 when it could be read, else 0. */
int get_samba_version(char *buf, int size);
/** Copies the highest level the server uses when none is set; 1, or 0 when the version is unknown. */
int get_samba_implicit_max_protocol(char *buf, int size);
/** Replaces "SMB2" by the level the server means by it and returns 1; otherwise, also when the level does not
 * fit into `size` bytes, leaves the name and returns 0. */
int get_samba_smb2_explicit_meaning(char *name, int size);
/** 1 when the output of the command holds `keyword`, else 0. The command is run without a shell. */
int is_keyword_inside_command_output(const char *keyword, const char *command);
/** 1 when the server supports large MTUs, else 0. */
int is_samba_large_mtu_supported(void);

/** The highest level the server supports; SAMBA_PROTOCOL_UNKNOWN when its version is unknown. */
int Get_Samba_Supported_Max_Protocol(void);
/** The highest level configured, 0 to 4. */
int Get_Samba_Current_Max_Protocol(void);
/** The lowest level configured, 0 to 4. */
int Get_Samba_Current_Min_Protocol(void);
/** Stores the highest level and its switches; 0, -EIO when a write failed, or -EINVAL past 0 to 3. */
int set_samba_max_protocol(int level);
/** Stores the highest level; 1 when that switches SMB encryption off, else 0. */
int Set_Samba_Max_Protocol(int level);
/** 1 when lowering the highest level to `level` would switch SMB encryption off, else 0. */
int is_samba_smb_encryption_forced_disabled(int level);
/**
 * Both store the lowest level, NT1 as "LANMAN1"; 0, -EIO when a write failed, or -EINVAL for a level not 0
 * to 3.
 */
int set_samba_min_protocol(int level);
int Set_Samba_Min_Protocol(int level);
/** Sets `*on` to 1 when SMB 2 or later is allowed, else 0; returns 0. */
int Get_Protocol_SMB_2_Srv(int *on);
/** Allows SMB 2.1 as the highest level, or only NT1; 0 or -EIO. */
int Set_Protocol_SMB_2_Srv(int on);

/** 1 when SMB encryption runs with hardware acceleration, else 0. */
int Is_Samba_SMB_Encryption_With_Hardware_Acceleration(void);
/** 1 when SMB encryption would be slow, else 0. */
int Is_Samba_SMB_Encryption_Bad_Performance(void);
/** 1 when SMB encryption can be offered, else 0. */
int Is_Samba_SMB_Encryption_Option_Available(void);

OSTRA_END_DECLS
