#pragma once

/*
 * The DLNA media server, built into the firmware or shipped as one of two packages, and the rescans of the
 * built-in media server.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 when the server is on by its package's flag ("TwonkyMediaDTCP" before "TwonkyMedia") or the main one. */
int Is_TwonkyMedia_Enabled(void);
/** The same answer: the web pages follow the server. */
int Is_TwonkyMediaWeb_Enabled(void);
/**
 * Switches the server on or off in the registry section of its package, or in the main configuration when
 * neither is there; it does not restart it. Returns 0, or -EIO when the switch cannot be stored.
 */
int Enable_TwonkyMedia(int on);
/** Stores the switch of the server's web pages; 0, or -EIO. */
int Enable_TwonkyMediaWeb(int on);
/** Restarts the server through its package's script or its init script; the raw wait status. */
int Restart_TwonkyMedia(void);
/** 1 when the firmware carries the built-in server, else 0. */
int Is_TwonkyMedia_BuiltIn(void);

/** 1 when scheduled rescans are on, else 0. */
int Is_Autoscan_Enable(void);
/** Switches scheduled rescans; switching off also removes their crontab lines. 0, or -EIO. */
int Enable_Autoscan(int on);
/** Stores the administration interface's scan type; the profile writer's result, non-zero on success. */
int Set_ScanType(int type);
int Get_ScanType(void);
/**
 * Stores a daily rescan time and puts its line in the crontab in place of the old one; the profile writer's
 * result of the minute, non-zero on success, or 0 when the hour cannot be stored.
 */
int Set_Time(int hour, int minute);
int Get_Hour(void);
int Get_Min(void);
/**
 * Puts the rescan line of an interval of 1, 3, 10, 30, 60 or 120 minutes in the crontab in place of the old
 * one (another number leaves none) and stores it; the profile writer's result, non-zero on success.
 */
int Set_Interval(int minutes);
int Get_Interval(void);
/** Asks the running media server to rescan; the raw wait status of the kill program. */
int Scan_Now(void);

OSTRA_END_DECLS
