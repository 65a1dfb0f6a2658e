#pragma once

/*
 * The locks of the ini engine. Any name can be locked, whether or not it is a file. Read locks are shared
 * between processes but not between threads. Holds nest, and a write request under a read hold stays a read
 * hold. A thread cannot be cancelled while it holds a lock.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Wait for the lock and return its descriptor, or -1. */
int Ini_Conf_Read_Lock_File(const char *path);
int Ini_Conf_Write_Lock_File(const char *path);
/** The same, giving up after about `seconds` unless that is negative. */
int Ini_Conf_Read_Lock_File_Timeout(const char *path, int seconds);
int Ini_Conf_Write_Lock_File_Timeout(const char *path, int seconds);
/** Releases one hold; 0, or -1 when the calling thread has none on this descriptor. */
int Ini_Conf_Unlock_File(int fd);

/** Deletes the lock file of `path`; 0 or -1. For a path that begins with "/etc" it does nothing and gives 0.
 */
int Ini_Conf_Remove_LCK_File(const char *path);

enum { INI_LOCK_READ = 0, INI_LOCK_WRITE = 1, INI_LOCK_NONE = 2 };

/** Tells which lock process `pid` (any, when negative) holds or awaits on the file itself; 0 or -1. */
int Ini_Conf_Get_File_Lock(int pid, const char *path, int *type);
/** 1 when process `pid` has `path` open, else 0. */
int Ini_Conf_Get_Lock_Open(int pid, const char *path);

/** Copies the canonical path, or `path` when there is none; 0, or -1 when `size` is below 4096. */
int find_real_path(const char *path, char *buffer, int size);

OSTRA_END_DECLS
