#pragma once

/*
 * The media library, which indexes the media folders for the media apps, and its transcoding server.
 * Commands run the library's tool and return the raw wait status of the run unless said otherwise.
 */

#include <ostra/decls.h>
#include <stdint.h>
#include <time.h>

OSTRA_BEGIN_DECLS

/** One media folder as the library lists it. */
typedef struct MEDIALIB_FOLDER {
    char path[2048];       /**< the folder's full path */
    char share_path[64];   /**< "/share/" and the first component after it */
    char sub_path[2048];   /**< the rest of the path */
    char text[64];         /**< the seventh field of its line */
    int32_t second, third; /**< the second and third fields */
    int64_t fifth;
    int32_t fourth;
    int32_t eighth;
} MEDIALIB_FOLDER;

/** The scan state. */
typedef struct MEDIALIB_STATE {
    int32_t state;           /**< 0 idle, 1 building */
    int64_t first_line[3];   /**< the numbers of the first status line */
    int64_t second_line[3];  /**< the numbers of the second */
    int64_t descriptors[2];  /**< the numbers after "FD:" */
    int32_t descriptor_flag; /**< and the integer after them */
} MEDIALIB_STATE;

/** One entry of the disk usage. */
typedef struct MEDIA_DISK_USAGE {
    char path[2048];
    int64_t used;  /**< the line's second-last field */
    int32_t count; /**< its last field */
} MEDIA_DISK_USAGE;

/** 1 when the media library is on, else 0. */
int Is_MediaLib_Enabled(void);
/** Switches the media library after telling the app hook; 0, or -EIO. */
int Enable_MediaLib(int on);
/** 1 when the transcoding server is on, else 0. */
int Is_MediaLib_Transcode_Server_Enabled(void);
/** Switches the transcoding server; 0, or -EIO. */
int Enable_MediaLib_Transcode_Server(int on);
/** 1 when folders are indexed as they change, else 0. */
int Is_MediaLib_RealTime_Scan(void);
/** Starts or stops indexing folders as they change. */
int Enable_MediaLib_RealTime_Scan(int on);
/** 1 when the transcoding server watches its folders, else 0. */
int Is_MediaLib_Transcode_RTMonitor(void);
/** Starts or stops the transcoding server's watch; the raw wait status of the transcoding tool. */
int Enable_MediaLib_Transcode_RTMonitor(int on);
/** 1 when the daily scan is on, else 0. */
int Is_MediaLib_Schedule_Enabled(void);
/** 1 when the library runs at high priority, else 0. */
int Is_MediaLib_PriorHigh(void);
/** Sets the library's priority; 0, or -EIO. */
int Enable_MediaLib_PriorHigh(int on);
/** Op 2: the code page of tags without Unicode; op 4: sets it; other ops -1. */
int MediaLib_Codepage(int op, int codepage);
/**
 * Op 2 reads the daily scan's start and end into the pointers given (0); op 4 sets it from them (an end of -1
 * for none); op 5 removes it; other ops and NULL pointers for op 4 give -1.
 */
int MediaLib_Schedule(int op, int *hour, int *minute, int *end_hour, int *end_minute);

/** Restarts the indexing service. */
int Restart_MediaLib(void);
/** Stops and starts the transcoding server; the status of the start. */
int Restart_MediaLib_Transcode_Server(void);
/**
 * Resumes (action 0) or pauses (action 1) the indexing service (target 1) or its other indexer (target 2),
 * for `seconds`, or until resumed when 0. Returns 0, or -1 for another action or target or negative seconds.
 */
int MediaLib_Cmd(int action, int seconds, int target);
int MediaLib_Stop_Scan(void);
int MediaLib_Rescan(void);
/** Empties the library's database and scans again; the status of the scan. */
int MediaLib_Rebuild(void);
/** Resets the list of media folders; the tool's exit status. */
int MediaLib_Folder_Reset(void);
/** Has the library reread the access rights, of one share when `share` names one. */
int MediaLib_ACL_Update(const char *share);
/**
 * Op 3 adds a disk with the default volume, op 5 removes it; other ops give 1; -1 for NULL or when the unit
 * has no default volume.
 */
int MediaLib_Disk(int op, const char *disk);
/**
 * Adds (op 3 or, as a folder of every kind, 7), updates (4) or removes (5) a media folder under /share; the
 * tool's exit status, 1 for another op, -1 for a path that names no folder of a share.
 */
int MediaLib_Folder(int op, const char *path, int number, int second_number, long long flags);
/**
 * Moves the library's folders from one volume to another ("DATA" or "/share/DATA"), or leaves the move to the
 * service; 0, or -1 for NULL, the same volume, a name with "," or ":", or a unit without the library's
 * settings; -EIO when the request cannot be stored.
 */
int MediaLib_Volume_Path_Migrate(const char *old_volume, const char *new_volume);
/** Starts moving the library's database in the background; 0, or -1. */
int Migrate_MediaLib(const char *destination);
/** Reads the move's progress; 0, or -1. A finished or failed move's log is removed. */
int Get_Migrate_MediaLib_Progress(int *percent);

/* The library's own variables; getters give 0, or -1 when the tool cannot be run or for NULL, setters 0 when
   the tool succeeded, else -1. */
int Get_Media_Thumb_Quality(int *quality);
int Set_Media_Thumb_Quality(int quality); /**< 1 to 3 */
int Get_Media_Min_Photo_Width(int *width);
int Set_Media_Min_Photo_Width(int width);
int Get_Media_Min_Photo_Height(int *height);
int Set_Media_Min_Photo_Height(int height);
int Get_Media_File_Type_Umask(int type, long long *mask); /**< type 0 to 2 */
int Set_Media_File_Type_Umask(int type, long long mask);

/**
 * Fills `status`: paused and for how long (0 and 1), asleep (2), slowed down (3), face recognition paused and
 * for how long (4 and 5); 0, or -1 when the tool cannot be run.
 */
int Get_Media_Svr_Status(int status[6]);
/** Stores the time of the last scan; 0 when the library is idle, else 1. */
int MediaLib_Status(time_t *last);
/** The same time and the scan state; 0, or -1 when the state cannot be read. */
int MediaLib_Status_Ex(time_t *last, MEDIALIB_STATE *state);
/** An array of the media folders for the caller to free; their number, or -ECHILD without memory. */
int MediaLib_Folder_List_All(int type, MEDIALIB_FOLDER **list);
/** Fills `folder` with the listed folder of that path; 1 when found, else 0 with the record cleared. */
int MediaLib_Folder_List_One(int type, const char *path, MEDIALIB_FOLDER *folder);
/** An array of the disks' usage for the caller to free; 0, -1 when the tool cannot be run, -ECHILD. */
int Get_Media_Disk_Usage(MEDIA_DISK_USAGE **list, int *count);
/**
 * Splits a path under /share into its share ("/share/Music", 64 bytes) and the rest ("/Jazz", 2048 bytes);
 * 0, or -1 for a path shorter than 15 characters or without a folder of a share.
 */
int Get_MountPath_by_FullPath(const char *path, char *share_path, char *sub_path);

OSTRA_END_DECLS
