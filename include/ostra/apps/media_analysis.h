#pragma once

/*
 * What the media library's workers are busy with (thumbnails, faces, photo classes, ratings and likenesses,
 * indexing), and the basic audio and video properties of one file.
 */

#include <ostra/decls.h>
#include <stdint.h>

OSTRA_BEGIN_DECLS

/** The properties of one audio or video file. */
typedef struct AV_INFO {
    char name[256]; /**< the file's base name */
    int32_t width, height;
    int64_t duration; /**< whole seconds */
    uint64_t bitrate; /**< as the decoder prints it */
    char video_codec[32];
    char audio_codec[32];
    int32_t rotate; /**< degrees */
} AV_INFO;

/*
 * Each progress query answers 1 while its worker is busy, with *item set to a new text naming the item it
 * works on (the caller frees it); 0 when it is idle or item is NULL.
 */
int Is_Photo_Face_Recognizing(char **item);
int Is_Photo_Img_Classify(char **item);
int Is_Photo_Img_Quality(char **item);
int Is_Photo_Img_Similar(char **item);
int Is_ML_Server_Indexing(char **item);
/**
 * Thumbnail progress from a worker's `file`, keeping the last item in `backup` so that it stays visible for
 * 10 seconds after the worker's file is gone: 1 with *item a new text, or 0.
 */
int Is_Thumbnail_Generating_By_File(char **item, const char *file, const char *backup);
/** The same for photos, then videos, then music: 1 at the first that is busy, else 0. */
int Is_Thumbnail_Generating(char **item);
/** 1 when faces are recognised in photos, else 0. */
int Is_Photo_Face_Recognition_Enable(void);
/** Fills `info` for the file at `path`; 0, or -1 when path is NULL or the decoder cannot be run. */
int Get_One_AV_Info(const char *path, AV_INFO *info);

OSTRA_END_DECLS
