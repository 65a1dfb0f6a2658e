#pragma once

/*
 * The mirror of the most important configuration files in the folder "backup" on the root partition of
 * every usable disk, copied back from the first disk that has one, and the destroy of the disks' setup at
 * a full reset.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** One mirrored file or folder. A row counts (its failures are reported) when it is not optional and its
 * feature is supported: without a feature section, or with "Support" of that section true. */
typedef struct NAS_CONFIG_ENTRY {
    const char *path;    /**< its place on the unit; the mirror's copy is named by the last component */
    const char *feature; /**< the section of the main configuration file of its feature, or NULL */
    int is_dir;          /**< 1 for a folder, copied with its subfolders */
    int optional;        /**< 1 when a failed copy is not reported */
} NAS_CONFIG_ENTRY;

enum { NAS_CONFIG_ROWS = 37, MOUNT_POINT_SIZE = 50, MAX_ROOT_PARTITIONS = 3072 };

/** The mirrored files, read at each use so that an embedding program may change them. */
extern NAS_CONFIG_ENTRY NAS_CONFIG_TABLE[NAS_CONFIG_ROWS];

/** Mirrors the table onto every usable disk; the number of counting rows whose copy failed, summed over
 * the disks, 0 without a disk, or the negative result of the partition search. */
int Backup_System_Config(void);
/** Copies the mirror of the first disk that has one back; 0, minus the number of counting rows whose copy
 * failed, or the negative result of the partition search. */
int Recover_System_Config(void);

/** Writes the mount points of the mounted and verified first partitions of the disks; their number, 0
 * without disks, or -EBADF when `max` is below 1 or the output fills while disks remain. */
int get_usable_root_partitions(char mount_points[][MOUNT_POINT_SIZE], int max);
/** 1 when the mount point's "backup" is a folder, else 0. */
int config_backup_dir_exists(const char *mount_point);

/** Copies what follows the last "/" of `path` (all of it without one) and returns its length; -1 for NULL. */
int get_base_name(const char *path, char *name);
/** Joins a folder and a name with one "/"; 0, or -1 when that does not fit in `size` with its NUL. */
int make_pathname(char *buffer, int size, const char *folder, const char *name);
/** 1 when something is at `path`, a link counting itself, else 0. */
int does_file_exist(const char *path);
/** 1 when `path` itself is a folder, else 0. */
int does_dir_exist(const char *path);
/** Removes an existing folder with its contents; 0, or -1. */
int remove_dir(const char *path);
/** Copies a file, keeping the source's mode for a new copy and its times on both; 0 without copying for a
 * link; -1 on failure, which leaves the destination as it was, or when `overwrite` is 0 and the destination
 * exists. */
int my_copy_file(const char *source, const char *destination, int overwrite);
/** Copies the files of a folder (its subfolders too when `recursive`), making the destination; 0, or
 * non-zero on the first failure. */
int my_copy_dir(const char *source, const char *destination, int recursive);
/** Makes sure a folder exists with mode 0777, whatever the file-creation mask; 0, or -1. */
int create_share_dir(const char *path);

/** Makes the disks unconfigured again and leaves the marker /var/zfunc/.zdestroy; 0. */
int Destroy_Configured_HDD(void);

OSTRA_END_DECLS
