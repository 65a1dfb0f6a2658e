#pragma once

/* The media apps and the download app, which ship built into the firmware or as app packages. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/*
 * The switches store the app's state and restart it: they return -EIO when a setting cannot be written
 * (before any script runs), else the raw wait status of the last run of its script ("stop" when switching
 * off, "start" when switching on).
 */
int Enable_Zphoto(int on);
int Enable_MusicVelk(int on);
int Enable_PhotoVelk(int on);
int Enable_VideoVelkPro(int on);
/** Switches the video app, starting it after the stop when switching on, then its professional edition. */
int Enable_VideoVelk(int on);
/** Switches the download app and its scheduler; -EIO when a setting cannot be written, else 0. */
int Enable_Zdownload(int on);

/*
 * 1 when the app is usable and switched on, else 0. For an app that is a package, the registry's flag is
 * the answer and is copied into the main configuration when the two differ.
 */
int Is_Zphoto_Enabled(void);
int Is_MusicVelk_Enabled(void);
int Is_PhotoVelk_Enabled(void);
int Is_VideoVelk_Enabled(void);
int Is_Zdownload_Enabled(void);

/* 1 when the app is there to be run: its package's folder, or its install archive, exists; else 0. */
int Is_MVV2_Workable(void);
int Is_MusicVelk_Workable(void);
int Is_PhotoVelk_Workable(void);
int Is_DV_Workable(void);
/* 1 when the unit has the app's package, usable and installed; else 0. */
int Is_VideoVelk_Workable(void);
int Is_VideoVelkPro_Workable(void);

/*
 * Put the path of the app's web interface into `buf`, cut to `size` - 1 characters and always ended; return
 * the length placed, or -1 for no buffer.
 */
int Get_MVV2_URL(char *buf, int size);
int Get_MusicVelk_URL(char *buf, int size);
int Get_VideoVelk_URL(char *buf, int size);
int Get_PhotoVelk_URL(char *buf, int size);

/* 1 when the app's logo is shown on the login page, else 0. All but the photo app's default to shown. */
int Is_Zphoto_LOGO_Enabled(void);
int Is_MusicVelk_LOGO_Enabled(void);
int Is_VideoVelk_LOGO_Enabled(void);
int Is_PhotoVelk_LOGO_Enabled(void);
int Is_Zdownlod_LOGO_Enabled(void);
/* Show or hide the logo; 0, or -EIO. */
int Enabled_Zphoto_LOGO(int on);
int Enabled_MusicVelk_LOGO(int on);
int Enabled_VideoVelk_LOGO(int on);
int Enabled_PhotoVelk_LOGO(int on);
int Enabled_Zdownload_LOGO(int on);

/** 1 when the factory settings give the multimedia app, else 0. */
int Is_MVV2_Supported(void);
/** 1 when the factory settings give the download app of version 2, else 0. */
int Is_DVV2_Supported(void);
/** 1: every unit has the download app of version 3. */
int Is_DVV3_Supported(void);

/** 1 when the public photo album is on, else 0. */
int Is_PublicPhotoVelk_Enabled(void);
/** Switches the public photo album; 0, or -EIO. */
int Enabled_PublicPhotoVelk(int on);

/** Runs the multimedia indexer's scheduled scan; the raw wait status. */
int MMScan_Schedule(void);
/** Stores the photo indexer's daily time; 0, or -EIO when it cannot be stored. */
int Set_ImRd_Run_Time(int hour, int minute);
/**
 * Fills each pointer given with the photo indexer's daily time (03:00 unless set). Returns 0 when both were
 * given, 1 when only the minute was, and 12 when the minute's is NULL.
 */
int Get_ImRd_Run_Time(int *hour, int *minute);

/** 1 when the unit supports the feature of that name, else 0 (also for NULL). */
int Is_App_Supported(const char *name);
/** 1 when the app of that main section logs in with the system's accounts, else 0. */
int Is_Use_Sys_Account(const char *section);
/**
 * Stores whether the app of that section logs in with the system's accounts, and tells the music and photo
 * apps' pages. Returns 0, or -EIO when it cannot be stored (-EINVAL for a NULL section).
 */
int Use_Sys_Account(const char *section, int value);

/** Adds (on) or removes the HD app's shares, or restarts its package; returns 0. */
int Enable_HDVelk(int on);
/** Adds (on) or removes one share of the HD app; returns 0. */
int Enable_HDVelk_by_ShareFolder(int on, const char *share);

OSTRA_END_DECLS
