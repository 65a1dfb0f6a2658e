#pragma once

/*
 * The HDMI display of the HD app, with remote viewing of its desktop over VNC, and the display of the
 * video-conference app. The display tools' answers are printed on standard output as they come.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Results of the HD display calls. */
enum {
    HD_DISPLAY_TOOL_ERROR = -3001,   /**< the display tool reported an error */
    HD_DISPLAY_NOT_RUN = -3002,      /**< the tool cannot be run */
    HD_DISPLAY_NOT_CONFIRMED = -3003 /**< the setting was not confirmed, or the overscan is negative */
};

/** Prints the display's modes: 0, HD_DISPLAY_TOOL_ERROR (printing nothing) or HD_DISPLAY_NOT_RUN. */
int HD_query(void);
/**
 * Sets the display's output, mode and rate, then its overscan, and prints the tool's answer to the overscan:
 * 0, HD_DISPLAY_NOT_RUN or HD_DISPLAY_NOT_CONFIRMED (also for a missing text). All three texts "0" change
 * nothing and give 0.
 */
int HD_set(const char *output, const char *mode, const char *rate, int overscan);
/** 1 when the HD app's VNC is on, else 0. */
int Is_HD_VNC_Enable(void);
/** 1 when the HD app can offer VNC, else 0. */
int Is_HD_VNC_Avail(void);
/** Switches VNC (on 0 or 1) and waits for it to follow: 0, or -1 when the app's script fails. */
int Set_HD_VNC(int on);
/** Switches VNC off and on again: 0, or -1 when either switch fails. */
int Restart_HD_VNC(void);
/** 1 when the HD app is recent enough to protect VNC with a password, else 0. */
int Is_VNC_Password_Support(void);
/**
 * Op 0 removes the VNC password (0, or -1); op 1 sets it, 1 to 64 characters, and returns the tool's exit
 * status. Anything else gives -1.
 */
int Set_VNC_Password(int op, const char *password);
/** 1 when a VNC password is set, else 0. */
int Is_VNC_Password_Enable(void);
/** Prints the video-conference app's display modes: 0, or -1 when its script cannot be run. */
int Dovrin_query(void);
/** Sets the video-conference app's output, mode and rate: 0, or -1 when it failed or a text is missing. */
int Dovrin_set(const char *output, const char *mode, const char *rate);

OSTRA_END_DECLS
