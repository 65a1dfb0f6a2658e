#pragma once

/*
 * The media library's own DLNA media server and its DLNA media controller, which finds renderers on the
 * network and drives them. The controller's answers are XML, printed on standard output.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** The controller's commands, as ZDMC_Cmd takes them. */
typedef enum ZDMC_OP {
    ZDMC_OP_LIST = 1,
    ZDMC_OP_SEARCH,
    ZDMC_OP_GET_VOLUME,
    ZDMC_OP_GET_MUTE,
    ZDMC_OP_GET_VOLUME_DB,
    ZDMC_OP_LIST_PRESETS,
    ZDMC_OP_SET_MUTE,
    ZDMC_OP_SET_VOLUME,
    ZDMC_OP_GET_CURRENT_CONNECTION_IDS,
    ZDMC_OP_GET_CURRENT_CONNECTION_INFO,
    ZDMC_OP_GET_PROTOCOL_INFO,
    ZDMC_OP_GET_CURRENT_TRANSPORT_ACTIONS,
    ZDMC_OP_GET_DEVICE_CAPABILITIES,
    ZDMC_OP_GET_MEDIA_INFO,
    ZDMC_OP_GET_POSITION_INFO,
    ZDMC_OP_GET_TRANSPORT_INFO,
    ZDMC_OP_GET_TRANSPORT_SETTINGS,
    ZDMC_OP_NEXT,
    ZDMC_OP_PAUSE,
    ZDMC_OP_PLAY,
    ZDMC_OP_PREVIOUS,
    ZDMC_OP_STOP,
    ZDMC_OP_SET_PLAY_MODE,
    ZDMC_OP_SET_AV_TRANSPORT_URL,
} ZDMC_OP;

/** The play modes, as ZDMC_Cmd takes them. */
typedef enum ZDMC_SUBOP {
    ZDMC_PLAY_MODE_NORMAL = 1,
    ZDMC_PLAY_MODE_REPEAT_ONE,
    ZDMC_PLAY_MODE_REPEAT_ALL,
    ZDMC_PLAY_MODE_SHUFFLE,
    ZDMC_PLAY_MODE_SHUFFLE_NOREPEAT,
} ZDMC_SUBOP;

/** The two numberings, exported for callers that name them; the library does not read them. */
extern ZDMC_OP ZDMC_OP_ENUM;
extern ZDMC_SUBOP ZDMC_SUBOP_ENUM;

/**
 * Copies a setting of the media server into `buf` (at most size - 1 characters), or `fallback` (empty when
 * NULL) when it is missing or empty. Returns the stored value's length, 0 when it is missing.
 */
int Get_ZDMS_Setting(const char *key, const char *fallback, char *buf, int size);
/** Writes a setting of the media server; non-zero when it was written, else 0. */
int Set_ZDMS_Setting(const char *key, const char *value);
/** The media server's name on the network, or the server name when none is set; its stored length. */
int Get_ZDMS_Name(char *buf, int size);
/** Names the media server; non-zero when it was written, else 0. */
int Set_ZDMS_Name(const char *name);
/** 1 when the media server is on, else 0. */
int Is_ZDMS_Enabled(void);
/** Switches the media server; 0, or -EIO. */
int Enable_ZDMS(int on);
/** Stops and starts the media server; the raw wait status of the start. */
int Restart_ZDMS(void);
/** 1 when the media controller is on, else 0. */
int Is_ZDMC_Enabled(void);
/**
 * Runs one command of the media controller (see ZDMC_OP) with a play mode (ZDMC_SUBOP, or 0 for none), a
 * renderer's uuid, a file and a volume or mute value (each NULL for none), and prints its answer. Returns 0
 * when it answered; otherwise prints the failure answer and returns -1.
 */
int ZDMC_Cmd(int command, int play_mode, const char *uuid, const char *file_path, const char *value);
/** Prints the controller's failure answer. */
void ZDMC_XML_Failure(void);

OSTRA_END_DECLS
