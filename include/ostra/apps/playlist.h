#pragma once

/* The smart playlists of the DAAP music server, kept in "/etc/mt-daapd.playlist". */

#include <ostra/decls.h>
#include <stdint.h>
#include <stdio.h>

OSTRA_BEGIN_DECLS

/** One rule: a tag, how it is compared, and with what. */
typedef struct SMART_PLAYLIST_RULE {
    char line[256]; /**< as read, without its connective and line end */
    char field[16]; /**< the tag, such as "Year", "Genre", "Date" or "Path" */
    int32_t op;     /**< 1 includes, 2 not includes, 3 equals, 4 differs, 5 after or greater, 6 before or
                         smaller, 7 later than `value` `arg` before today, 8 earlier than that */
    char value[128];
    char arg[16]; /**< the unit of ops 7 and 8, such as "weeks" */
} SMART_PLAYLIST_RULE;

#define SMART_PLAYLIST_RULES 10
#define SMART_PLAYLISTS 100

/** One playlist. */
typedef struct SMART_PLAYLIST {
    char name[128];
    SMART_PLAYLIST_RULE rules[SMART_PLAYLIST_RULES];
    int32_t operation; /**< 1 all rules hold, 2 any holds, 3 a single rule */
    int32_t count;     /**< the rules in use */
} SMART_PLAYLIST;

/* Every function returns -1 for a NULL argument. */

/** The name in a playlist's header line; 0, or -1 when the line does not begin with a double quote. */
int GetCriteriaName(const char *line, char *name, int size);
/** Parses one rule line into its field, op, value and arg (16 bytes); 0, or -1. */
int GetTypeOPSet(const char *line, char *field, int field_size, int *op, char *value, int value_size,
                 char *arg);
/** Reads every playlist of an open file into `sets` (room for 100); returns their number. */
int GetCriteriaSet(FILE *stream, SMART_PLAYLIST *sets);
/** Reads only the names; returns their number. */
int GetCriteriaNames(FILE *stream, SMART_PLAYLIST *sets);
/** Reads the playlist of exactly that name; 0 when found, else -1. */
int GetRuleByName(FILE *stream, SMART_PLAYLIST *set, const char *name);
/** Print the rules of one playlist, the names of all, or all playlists as XML on standard output; 0, or -1
    when the file cannot be opened or the playlist is missing. */
int GenerateRuleXML(const char *name);
int GenerateCritNameXML(void);
int GeneratePlaylistXML(void);
/**
 * Writes the playlists to an open stream; 0, or -1 when `count` is 0 or a playlist cannot be written (an
 * unknown operator, a double quote in a name or value, a blank in a field, arg or unquoted value, a line
 * break), where writing stops. A negative count writes nothing and gives 0.
 */
int GeneratePlaylistFp(FILE *stream, const SMART_PLAYLIST *sets, int count);
/**
 * Replaces the playlist file by the playlists, in one step; 0, or -1 when one cannot be written (the file is
 * then unchanged) or the file cannot be replaced. No playlists empty the file and give -1.
 */
int GeneratePlaylist(const SMART_PLAYLIST *sets, int count);
/** Replaces the first playlist of that name by `set`; its index, or -1 when there is none or it cannot be
 * stored. */
int ModifyCritContent(const char *name, const SMART_PLAYLIST *set);
/** Adds a playlist; 0, or -1 when 100 are there, it cannot be stored, or the file cannot be read. */
int AddCrit(const SMART_PLAYLIST *set);
/** Removes every playlist of those names; 0 when they are gone, -1 when the file cannot be read or replaced.
 */
int RemoveCrit(char **names, int n);
/** Makes one playlist for each folder in `folder`, in place of the stored ones, and prints them as XML;
    0, or -1. */
int SmartGeneratePlaylist(const char *folder);
/** Appends the playlists, one value a line, to "/debug"; 0, or -1. */
int DebugCritSet(const SMART_PLAYLIST *sets, int count);
/** The editors of an array in memory. Adding gives 0, or -1 when 100 are there. */
int __AddCrit(SMART_PLAYLIST *sets, int *count, const SMART_PLAYLIST *set);
/** Copies `set` over the first playlist of that name; its index, or -1. */
int __ModifyCritContent(SMART_PLAYLIST *sets, const char *name, int count, const SMART_PLAYLIST *set);
/** Drops every playlist of those names, keeping the order of the others; 0. */
int __RemoveCrit(SMART_PLAYLIST *sets, int *count, char **names, int n);

OSTRA_END_DECLS
