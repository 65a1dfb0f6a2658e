#pragma once

/* Locks on files, between processes and between threads. They nest, and the thread that locks unlocks. */

#include <ostra/decls.h>
#include <stdio.h>

OSTRA_BEGIN_DECLS

/**
 * Waits for the lock that the ini accessors use, shared for 'r' and exclusive for 'w'. The holder may go on
 * using the accessors. The file need not exist, and may be replaced meanwhile. Returns 1, or 0 on failure.
 * A caller that also needs the file's Ini_Conf lock takes that one first.
 */
int NAS_File_Lock(const char *path, int mode);
/** Returns 1, or 0 when the calling thread does not hold the lock. */
int NAS_File_Unlock(const char *path);

/**
 * Locks a file and opens a stream: mode 0 reads, and mode 1 writes a new content, which takes the place of
 * the old one when it is closed. Both return 0 or a negative errno value.
 */
int Open_File(const char *path, int mode, FILE **stream);
int Close_File(const char *path, int mode, FILE *stream);

/** Keeps shares from being created, changed or removed. Returns a handle, or -1. */
int NAS_Lock_Share_File(void);
/** Returns 0, or -1 for a handle that the calling thread does not hold. */
int NAS_Unlock_Share_File(int handle);

OSTRA_END_DECLS
