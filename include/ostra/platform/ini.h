#pragma once

/*
 * Keys of ini files. A write changes its own line and nothing else, takes the file's lock, and creates a
 * missing file. Keys match in any letter case. Section "" is what precedes the first header.
 * A line break anywhere, a "]" in a section and a "=" in a key are refused.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

#define OSTRA_MAIN_CONFIG "/etc/config/Ostra.conf"
#define OSTRA_NETLINKS_CONFIG "/etc/config/NetLinks.conf"

/*
 * The profile accessors. Sections match in any letter case, an exact match first. Those without a path
 * address the main configuration file.
 */

/** Copies the value, or `fallback` when the key is missing, and returns the length left in the buffer. */
int GetPrivateProfileString(const char *section, const char *key, const char *fallback, char *buffer,
                            int size, const char *path);
int Get_Private_Profile_String(const char *section, const char *key, const char *fallback, char *buffer,
                               int size, const char *path);
int GetProfileString(const char *section, const char *key, const char *fallback, char *buffer, int size);
int Get_Profile_String(const char *section, const char *key, const char *fallback, char *buffer, int size);

/** The number that the value begins with (0 when there is none), or `fallback` when the key is missing. */
int Get_Private_Profile_Integer(const char *section, const char *key, int fallback, const char *path);
int Get_Profile_Integer(const char *section, const char *key, int fallback);

/** 1 for "TRUE", "yes", "on" or "1", 0 for "FALSE", "no", "off" or "0", in any case; else `fallback`. */
int Get_Private_Profile_Boolean(const char *section, const char *key, int fallback, const char *path);
int Get_Profile_Boolean(const char *section, const char *key, int fallback);

/** Like their namesakes, without waiting for a holder of the file's lock. */
int GetPrivateProfileStringNoLock(const char *section, const char *key, const char *fallback, char *buffer,
                                  int size, const char *path);
int Get_Private_Profile_Integer_NoLock(const char *section, const char *key, int fallback, const char *path);

/** The writers return 1, or 0 on failure. Booleans are stored as "TRUE" and "FALSE". */
int WritePrivateProfileString(const char *section, const char *key, const char *value, const char *path);
int Set_Private_Profile_String(const char *section, const char *key, const char *value, const char *path);
int Set_Private_Profile_Integer(const char *section, const char *key, int value, const char *path);
int Set_Private_Profile_Longlong(const char *section, const char *key, long long value, const char *path);
int Set_Private_Profile_Boolean(const char *section, const char *key, int value, const char *path);
int WriteProfileString(const char *section, const char *key, const char *value);
int Set_Profile_String(const char *section, const char *key, const char *value);
int Set_Profile_Integer(const char *section, const char *key, int value);
int Set_Profile_Boolean(const char *section, const char *key, int value);
int WriteProfileStringNetLinks(const char *section, const char *key, const char *value);

/*
 * The field calls. Sections match exactly until Conf_Case_Sensitive(0).
 * They return 0 or a negative errno value.
 */

/** The key or section is missing (-ENXIO). */
#define CONF_NOT_FOUND (-6)

/** Copies the value; the buffer is left alone on failure. A NULL buffer only tests that the key exists. */
int Conf_Get_Field(const char *path, const char *section, const char *key, char *buffer, int size);
int Conf_Get_Field_NoLock(const char *path, const char *section, const char *key, char *buffer, int size);
/** Sets a key, adding the section when it is missing. */
int Conf_Set_Field(const char *path, const char *section, const char *key, const char *value);
/** CONF_NOT_FOUND when there was nothing to remove. */
int Conf_Remove_Field(const char *path, const char *section, const char *key);
int Conf_Remove_Section(const char *path, const char *section);
/** Sets how the calling thread's field calls match sections, and returns the setting that was in force. */
int Conf_Case_Sensitive(int on);

/** Is given each name in file order; a non-zero result ends the walk. */
typedef int (*CONF_VISITOR)(const char *name, void *cookie);
/** Walks the sections of a file and returns how many it visited, or a negative errno value. */
int Conf_Enum_Section(const char *path, CONF_VISITOR visit, void *cookie);

/**
 * Copies field `number` (from 1) of the text cut at each `separator`; a NULL `out` only tests for it.
 * Returns the field's length, or -1 when there is no such field.
 */
int Get_String_Field(const char *text, int number, char separator, char *out, int size);

/*
 * A whole file in memory. Sections match as in the profile accessors.
 */

typedef struct CONF_DIR {
    int section_count;
    const char *const *section_names; /**< in file order; valid until the document is changed */
} CONF_DIR;

/** NULL, with errno set, when the file is missing or unreadable. */
CONF_DIR *Conf_Dir_Load(const char *path);
void Conf_Dir_Free(CONF_DIR *dir);
/** Copies the value, or `fallback` when the key is missing, and returns the length left in the buffer. */
int Conf_Dir_Get_Str(const CONF_DIR *dir, const char *section, const char *key, const char *fallback,
                     char *buffer, int size);
/** Stores the number and returns 0, or stores `fallback` and returns CONF_NOT_FOUND. */
int Conf_Dir_Get_Int(const CONF_DIR *dir, const char *section, const char *key, int fallback, int *out);
/** Walks the keys of a section and returns how many it visited. */
int Conf_Dir_Enum_Key(const CONF_DIR *dir, const char *section, CONF_VISITOR visit, void *cookie);
/** These change the memory only, and return 0 or a negative errno value. */
int Conf_Dir_Set_Str(CONF_DIR *dir, const char *section, const char *key, const char *value);
int Conf_Dir_Set_Int(CONF_DIR *dir, const char *section, const char *key, int value);
/** Removes a key, or the section when `key` is NULL; CONF_NOT_FOUND when it is not there. */
int Conf_Dir_Remove(CONF_DIR *dir, const char *section, const char *key);
/** Makes the changes in the file, all in one step and keeping what others wrote meanwhile; 0 or -errno. */
int Conf_Dir_Wirte_File(CONF_DIR *dir);

/*
 * The cache of the main configuration file, which never answers other than the file does.
 */

/** 0, or CONF_NOT_FOUND when the cache cannot give the whole value and the file has to be asked. */
int SHM_Get_Field(const char *section, const char *key, char *buffer, int size);
/** Tells the cache of a value that the caller is about to write; 0, or -EINVAL when it could not be stored.
 */
int SHM_Set_Field(const char *section, const char *key, const char *value);

OSTRA_END_DECLS
