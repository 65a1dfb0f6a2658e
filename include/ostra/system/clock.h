#pragma once

/* The clock, and times written in the date and time styles that the administrator chose. */

#include <ostra/decls.h>
#include <time.h>

OSTRA_BEGIN_DECLS

/** Writes the current local time as MMDDYYYYhhmmss and a NUL (15 bytes); 0, or -1 for a NULL buffer. */
int Get_Current_Date_Time(char *out);
/**
 * Sets the system and hardware clocks to a local time given as MMDDYYYYhhmmss, redraws the front panel and
 * restarts cron; 0, or -1 when the text is not such a time or a clock could not be set.
 */
int Set_Current_Date_Time(const char *clock_text);

/** The date style, 1 to 9. */
int Get_Date_Format_Index(void);
/** Stores the date style; 1, or 0 when it could not be written. */
int Set_Date_Format_Index(int index);
/** 24 for the 24-hour clock, anything else for 12 hours. */
int Get_Time_Format(void);
/** Stores the hour format; 1, or 0 when it could not be written. */
int Set_Time_Format(int hours);

/*
 * The formatters fill `out` with a fixed width, the rest with NULs: 64 bytes for a date or a time, 128 for
 * a date and a time. They return 0, or -1 for a NULL buffer.
 */

/** The local date of `t` in a style 1 to 9; any other index gives style 1 ("%Y/%m/%d"). */
int Change_Date_To_String_By_Format(time_t t, char *out, int index);
/** The local time of `t`, without seconds when `short_form` is 1, on a 24-hour clock when `hours` is 24. */
int Change_Time_To_String_By_Format(time_t t, char *out, int short_form, int hours);
/** The same in the configured styles. */
int Change_Date_To_String(time_t t, char *out);
int Change_Time_To_String(time_t t, char *out, int short_form);
/** The configured date, a blank and the configured time with seconds, of `t` or of now. */
int Change_Date_Time_To_String(time_t t, char *out);
int Get_Current_Date_Time_Ex(char *out);

OSTRA_END_DECLS
