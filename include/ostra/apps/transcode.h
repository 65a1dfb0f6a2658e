#pragma once

/*
 * The media library's transcoding server: its settings, watched folders and schedule, its queue, the marker
 * files beside queued videos, the running tasks and their estimation, the CPU limit and the server's state.
 * Commands run the transcoding tool with their output discarded and return the raw wait status of the run
 * unless said otherwise. Lists return their length, -ECHILD when memory runs out, and 0 with NULL when the
 * tool cannot be run.
 */

#include <ostra/decls.h>
#include <stdint.h>

OSTRA_BEGIN_DECLS

/*
 * Resolution flags, as the queue and the estimation take them: 1 240p, 2 360p, 4 720p, 8 480p, 16 1080p,
 * 32 and 64 for the queue only.
 */

/** One watched folder. */
typedef struct TRANSCODE_FOLDER {
    char path[2048];
    int64_t number; /**< the second field of its line */
} TRANSCODE_FOLDER;

/** One queued file; the fields follow the tool's line. */
typedef struct TRANSCODE_QUEUE_ENTRY {
    int64_t id;
    char *path; /**< owned by the entry */
    char text[16];
    int64_t fourth;
    int32_t fifth, sixth;
    uint64_t mask; /**< the resolutions asked for */
    int64_t eighth;
    uint64_t ninth;
    char tenth[16];
    uint64_t eleventh;
} TRANSCODE_QUEUE_ENTRY;

/** One running or estimated task; the fields follow the tool's line. */
typedef struct TRANSCODE_TASK {
    int32_t id;
    char second[64];
    char third[256];
    char app[256]; /**< the app that asked for it */
    char fifth[32];
    int64_t sixth;
    int32_t seventh;
    char *path; /**< owned by the task */
    char ninth[16];
    char tenth[16];
} TRANSCODE_TASK;

/** One running conversion. */
typedef struct TRANSCODE_ONGOING_INFO {
    int64_t id;
    int32_t progress;
    char resId[16];
    char resType[20];
} TRANSCODE_ONGOING_INFO;

/** 1 when subtitles are burnt into the videos, else 0. */
int Is_Transcode_Subtitle(void);
/** Switches subtitles through the system's setter program; the raw wait status of its run. */
int Enable_Transcode_Subtitle(int on);
/** 1 when the watched folders are scanned as they change, else 0. */
int Is_Transcode_RealTime_Scan(void);
/** Starts or stops scanning the watched folders as they change. */
int Enable_Transcode_RealTime_Scan(int on);
/** 1 when the daily run is on, else 0. */
int Is_Transcode_Schedule_Enabled(void);
/** 1 when queued files go before the watched folders, else 0. */
int Is_Transcode_Priority(void);
/** Gives queued files priority, or takes it away; 0, or -EIO. */
int Enable_Transcode_Priority(int on);

/**
 * The server's state: 1 (with *value 1 when it is busy, else 0) or 2 (with *value its second number) as the
 * tool reports it; for another report 1 when its first number is not 0, else 0 (value untouched). 1, value
 * untouched, when the tool cannot be run or its answer does not parse.
 */
int Get_Transcode_Svr_Status(int *value);
/**
 * Resumes the server (action 0) or pauses it (action 1) for `seconds`, or until resumed when 0. Returns 0,
 * or -1 without running anything for another action or negative seconds.
 */
int Transcode_Cmd(int action, int seconds);
/** Scans the watched folders again. */
int Transcode_Rescan(void);
/** Empties the server's database and scans again; the status of the scan. */
int Transcode_Rebuild(void);
/** The server's status number, or 0 when it is 200 or more or the tool cannot be run. */
int MediaLib_Transcode_Status(void);
/** 1 when the server is paused or cannot be asked, else 0. */
int Is_MediaLib_Transcode_Paused(void);
/** Pauses (on) or resumes the server; a resume that does not take restarts it, with that status. */
int MediaLib_Transcode_Pause(int on);
/** Stores the server's CPU limit, 0 to 100 percent, and returns 0; -1 for any other answer. */
int Get_Media_Transcode_CPU_Limit(int *percent);
/** Sets the CPU limit, 1 to 100 percent; 0 when the tool took it, else -1. */
int Set_Media_Transcode_CPU_Limit(int percent);

/**
 * Adds (op 3), updates (op 4, with `number`) or removes (op 5) a watched folder, with the folder flags of
 * the media library. -1 for an empty path; 1 for other ops.
 */
int Transcode_Folder(int op, const char *path, long long flags, long long number);
/** The watched folders, for the caller to free. */
int Transcode_Folder_List_All(TRANSCODE_FOLDER **list);
/** Copies the watched folder `path` (with or without its last "/"): 1; or clears the record: 0. */
int Transcode_Folder_List_One(const char *path, TRANSCODE_FOLDER *folder);
/**
 * Op 2 reads the daily run's days, start and end into the arguments (0); op 4 sets them from the arguments
 * (the days "0-6" when empty, an end of -1 for none); op 5 removes the daily run. Other ops and NULL
 * arguments give -1.
 */
int Transcode_Schedule(int op, char *days, int days_size, int *hour, int *minute, int *end_hour,
                       int *end_minute);

/**
 * Queues `file` (op 3 at the stored priority; op 6 at priority `kind` for the resolution flags in `number`)
 * or removes it (op 5: the file; without one, the entry with id `number`, or with `number` 0 or less the
 * finished entries for kind 1 and all paths for kind 5). Makes or removes the file's marker. -1 for any
 * other combination.
 */
int MediaLib_Transcode_Queue(int op, int kind, long long number, const char *file);
/** The same, with the file's `rotation` (1 to 3, else 0). */
int MediaLib_Rotate_Transcode_Queue(int op, int kind, long long number, int rotation, const char *file);
/** Swaps two waiting entries; -1 unless both ids are above 0. */
int MediaLib_Transcode_Queue_Swap(long long a, long long b);
/**
 * The waiting (kind 0), finished (1), running (3) or all (other kinds) entries, at most 1,000, for the
 * caller to free with MediaLib_Free_Transcode_Queue_List.
 */
int MediaLib_Transcode_Queue_List(int kind, TRANSCODE_QUEUE_ENTRY **list);
/** One page of the entries, and in *total how many there are in all. */
int MediaLib_Transcode_Queue_List_by_Paging(int kind, TRANSCODE_QUEUE_ENTRY **list, int page, int per_page,
                                            int *total, int order);
/** Frees a list of entries and clears the pointer; 0, or -1 when it is already NULL. */
int MediaLib_Free_Transcode_Queue_List(int count, TRANSCODE_QUEUE_ENTRY **list);
/**
 * The marker beside a queued video: ops 3 and 6 make it (1, or 0 when it cannot be made), op 2 answers
 * whether it is there, op 5 removes it (1). Other ops, a NULL or empty file, or a marker folder that cannot
 * be made give 0.
 */
int MediaLib_Transcoding_CheckFile(int op, const char *file);

/**
 * The tasks the on-the-fly transcoder would run for `file` at one resolution flag (or all, for another
 * `resolution`), or that it runs when no file is given; at most 1,000, for the caller to free with
 * MediaLib_Free_Transcode_Task. Returns the transcoder's exit status, or -ECHILD when memory runs out.
 */
int MediaLib_Transcode_Estimation(int resolution, const char *file, int *count, TRANSCODE_TASK **list);
/** Frees a list of tasks and clears the pointer; 0, or -1 when it is already NULL. */
int MediaLib_Free_Transcode_Task(int count, TRANSCODE_TASK **list);
/**
 * Ends the running tasks with `id` that a player asked for: the status of the last kill, or of the listing
 * when none was killed; 0 for ids below 1.
 */
int MediaLib_Transcode_Kill_Task(int id);
/** The five numbers of a dry run for `file`: 0 when all were read, else -1. */
int MediaLib_Transcode_Dry_Run(int ignored, const char *file, int result[5]);
/** The running conversions, for the caller to free with Free_Transcode_Ongoing_Info: 0, or -1. */
int Get_Transcode_Ongoing_Info(TRANSCODE_ONGOING_INFO **list, int *count);
/** Frees a list of running conversions. */
void Free_Transcode_Ongoing_Info(TRANSCODE_ONGOING_INFO *list);

OSTRA_END_DECLS
