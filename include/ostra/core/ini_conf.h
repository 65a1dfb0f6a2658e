#pragma once

/* Single keys of ini files, each call under the file's lock (see ini_lock.h). */

#include <ostra/decls.h>
#include <stdint.h>
#include <sys/types.h>

OSTRA_BEGIN_DECLS

/** Return the length read, or -1 when the value is missing or empty. Numbers are stored only on success. */
int Ini_Conf_Get_Field(const char *file, const char *section, const char *key, char *buffer, int size);
int Ini_Conf_Get_Field_Int(const char *file, const char *section, const char *key, uint32_t *out, int hex);
int Ini_Conf_Get_Field_uint64(const char *file, const char *section, const char *key, uint64_t *out, int hex);

/** Return 1 or -1. File and section are created when missing; a NULL `value` removes the key. */
int Ini_Conf_Set_Field(const char *file, const char *section, const char *key, const char *value);
/** In decimal the value is written as a signed number. */
int Ini_Conf_Set_Field_Int(const char *file, const char *section, const char *key, uint32_t value, int hex);
int Ini_Conf_Set_Field_uint64(const char *file, const char *section, const char *key, uint64_t value,
                              int hex);
int Ini_Conf_Remove_Field(const char *file, const char *section, const char *key);
int Ini_Conf_Remove_Section(const char *file, const char *section);

/**
 * Returns 0, also for an empty value; -EBADF when the value was cut; -ENXIO when the key is missing.
 * With a NULL buffer it returns the size that the value needs.
 */
int Ini_Conf_Get_Field_Compatible(const char *file, const char *section, const char *key, char *buffer,
                                  int size);
/** Return 0 or -EIO. The file must exist. */
int Ini_Conf_Set_Field_Compatible(const char *file, const char *section, const char *key, const char *value);
int Ini_Conf_Remove_Field_Compatible(const char *file, const char *section, const char *key);
int Ini_Conf_Remove_Section_Compatible(const char *file, const char *section);

/* A bitmap is a value of "0x" and up to 512 hexadecimal digits. */

#define INI_BITMAP_BITS 2048

/** Return 0; -1 for a bit out of range, a damaged value or a failed write; -ENOENT for too many digits. */
int Ini_Conf_Bitmap_Set_Bit(const char *file, const char *section, const char *key, int bit);
int Ini_Conf_Bitmap_Reset_Bit(const char *file, const char *section, const char *key, int bit);
/** 1 when the bit is set, else 0. */
int Ini_Conf_Bitmap_Is_Bit_Set(const char *file, const char *section, const char *key, int bit);
int Ini_Conf_Bitmap_Get_Set_Count(const char *file, const char *section, const char *key);

enum { INI_BITMAP_STOP = -1, INI_BITMAP_SKIP = -2 };
/** Returns INI_BITMAP_SKIP to leave the bit out, INI_BITMAP_STOP to make it the last, or anything else. */
typedef int (*INI_BITMAP_VISITOR)(int bit, void *cookie);

/** Returns the number of set bits and stores the first `max` of them, ascending. `visit` may be NULL. */
int Ini_Conf_Bitmap_Enumerate(const char *file, const char *section, const char *key, int *bits, int max,
                              INI_BITMAP_VISITOR visit, void *cookie);
/**
 * Stores the first clear bit from `start` on (INI_BITMAP_BITS when there is none) and, with `set`, takes it
 * in the same step. Returns as Ini_Conf_Bitmap_Set_Bit.
 */
int Ini_Conf_Bitmap_Get_Next_Free_Bit(const char *file, const char *section, const char *key, int *bit,
                                      int start, int set);

/**
 * The engine's trace, steered by /var/log/ini_config.log.conf. Levels: 1 errors, 4 call flow, 32 lock
 * registry. Returns 0 when the message went to the log file, else -1.
 */
int INI_ERR_TRACE(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

/** The process's file-creation mask. */
mode_t read_umask(void);

OSTRA_END_DECLS
