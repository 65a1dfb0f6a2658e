#pragma once

/* The media library, which indexes the media folders for the media apps, and its transcoding server. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 when the media library is on, else 0. */
int Is_MediaLib_Enabled(void);
/** Switches the media library after telling the app hook; 0, or -EIO. */
int Enable_MediaLib(int on);
/** 1 when the transcoding server is on, else 0. */
int Is_MediaLib_Transcode_Server_Enabled(void);
/** Switches the transcoding server; 0, or -EIO. */
int Enable_MediaLib_Transcode_Server(int on);

OSTRA_END_DECLS
