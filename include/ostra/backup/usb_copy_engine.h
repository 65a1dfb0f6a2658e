#pragma once

/*
 * The copy engine of the front-panel copy button: one job's folder tree copied between a folder of the unit
 * and a folder of a front-port partition, with plain system calls. Mode 0 copies into a new dated folder,
 * mode 1 passes over files whose size and modification time are unchanged, mode 2 also deletes from the
 * destination what the source no longer has (and may keep sparse files sparse). The counts of files and
 * bytes done go to /tmp/otb_copy_status, the scanner's to /tmp/otb_scan_status.
 *
 * The walks return 0 or a negative errno value: -1 for an empty or NULL path, -ENOENT for a source that
 * cannot be opened or examined, -ENOMEM, -ESRCH for a destination that cannot be examined or created (a
 * symbolic link at the destination is never written through), -EINTR for a full destination.
 */

#include <ostra/decls.h>
#include <sys/stat.h>

OSTRA_BEGIN_DECLS

/** Folders that a copy to the drive passes over: `ignore_copyed_count` paths of 512 bytes, filled and
 * released by the platform around each job. */
extern char (*ignore_copyed_list)[512];
extern int ignore_copyed_count;

/** Copies one job (direction 1 from `usb_path` to `nas_path`, any other the reverse) in `mode`; `device` is
 * not read. 0, or the first non-zero result of a walk. */
int do_usb_copyV2(int mode, const char *nas_path, const char *usb_path, int direction, const char *device,
                  int volume);
/** Appends "/" and the first free name of today's UTC date ("20260131", "20260131-1", ...) to `path` and
 * returns it; the folder is not made. `path` must have room for 12 more characters and more than that when
 * the day already has ten folders or more. NULL for NULL. */
char *gen_new_dir(char *path);
/** The copy walk; `fs_code` 7 and 8 also copy owners. */
int _otb_copy_dir(const char *src, const char *dst, int direction, int mode, int fs_code, int sparse);
/** Copies one regular file, sparsely in mode 2 with `sparse` set when it has holes. A failure removes only a
 * destination that this call made or truncated, and sends the failure message. */
int _otb_copy_file(const char *src, const char *dst, int mode, int sparse);
/** Copies `size` bytes keeping runs of zero blocks as holes; 0 or minus errno (-EINTR when the destination is
 * full). */
int _copy_sparse_file(const char *src, const char *dst, long long size, int block_size,
                      const struct stat *st);
/** Deletes from `dst` the files and folders that `src` does not have. An entry is deleted only when the
 * source side says it is missing; any other failure to examine the source ends the walk with -ENOENT. */
int _otb_remove_redundant_file(const char *src, const char *dst, int direction);
/** Adds the files and bytes below `dir` to the scanner's counts. */
int _otb_scan_file(const char *dir, int direction, int mode);

OSTRA_END_DECLS
