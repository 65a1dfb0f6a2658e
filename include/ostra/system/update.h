#pragma once

/*
 * Where firmware and app catalogues are fetched from, the installation region that chooses the servers, and
 * the automatic firmware update with its crontab lines.
 */

#include <ostra/decls.h>
#include <time.h>

OSTRA_BEGIN_DECLS

/**
 * Each copies the address of a catalogue, cut to fit. A stored address that is neither the built-in one
 * nor a reachable source of the accepted domain is replaced by the built-in one of the region, in both
 * configuration files. Returns 0, or -1 for a NULL buffer or one of 9 bytes or less.
 */
int Get_ZPKG_Center_Url(char *buf, int size); /**< "%s" in it stands for the caller's part */
int Get_Live_Update_Url(char *buf, int size);
int Get_Beta_Update_Url(char *buf, int size);
int Get_Apex_Live_Update_Url(char *buf, int size);
int Get_HVX_Live_Update_Url(char *buf, int size);
int Get_HVX_Auto_Update_Url(char *buf, int size);
int Get_HVX_Next_Version_Url(char *buf, int size);
int Get_HVX_Important_Security_Url(char *buf, int size);
int Get_HVX_Initialization_Update_Url(char *buf, int size);
int Get_APEX_Initialization_Update_Url(char *buf, int size);

/** The installation region, "GLB" or "CHN". Returns 0, or -1 for a NULL buffer. */
int Get_Region(char *buf, int size);
/**
 * Stores the region, moves the region-bound addresses to its servers, and drops the cached app catalogues.
 * Returns 0, or -1 for NULL or when the region could not be stored.
 */
int Set_Region_And_Change_URL(const char *region);
/** Moves the region-bound addresses to the servers of `region`. Returns 0, or -1 for NULL. */
int Change_URL_By_Region(const char *region);
/** 1 when the address is on a host of the accepted domain and its marker file can be fetched, else 0. */
int is_valid_host_url(const char *url);

/** 1 when automatic updates are on, else 0. */
int Get_Auto_Update_Firmware_Enabled(void);
/** The setters return 0, -EIO when the value cannot be stored, or -1 for a value out of range. */
int Set_Auto_Update_Firmware_Enabled(int on);
/** How many times the update tool has run; the setter refuses a negative count. */
int Get_Auto_Update_Firmware_Run_Count(void);
int Set_Auto_Update_Firmware_Run_Count(int count);
/** The hour (4 unless set) and minute of the update; the setter takes 0 to 23 and 0 to 59. */
int Get_Auto_Update_Firmware_Start_Time_Hour(void);
int Get_Auto_Update_Firmware_Start_Time_Min(void);
int Set_Auto_Update_Firmware_Start_Time(int hour, int min);
/** The last firmware version seen, "1.0.0" when there is none. Returns -1 for NULL, else the length. */
int Get_Auto_Update_Last_Version(char *buf, int size);
/** Returns non-zero when the version was stored, 0 when not, and -1 for NULL. */
int Set_Auto_Update_Last_Version(const char *text);
/** When the update next runs, in seconds since the epoch. */
time_t Get_Next_Auto_Update_Time(void);
/**
 * Writes the crontab lines of the preparation run and the update run, as the settings and a postponement
 * say, and reloads the crontab. Returns 0, or -1 when a line could not be changed or the reload failed.
 */
int Reload_Auto_Update_Util_In_Crontab(void);

OSTRA_END_DECLS
