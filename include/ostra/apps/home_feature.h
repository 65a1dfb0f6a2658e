#pragma once

/* The home feature: the media shares, apps, library and DLNA server, and the home-style web pages. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 when this edition lets the home feature be switched, else 0. */
int Is_Home_Feature_Optional(void);
/** 1 when the multimedia console is not installed, so the feature is hidden and kept off; else 0. */
int Is_Home_Feature_Hidden(void);
/** 1 while a switch of the feature runs, else 0. */
int Is_Home_Feature_Working(void);
/**
 * Switches the whole feature on (non-zero) or off: its shares, pages, flags, apps, media library and DLNA
 * server. Returns 0 when the switch ran, whatever its steps did, or -1 when its marker or the function
 * switch file cannot be made.
 */
int Enable_Home_Feature(int on);

OSTRA_END_DECLS
