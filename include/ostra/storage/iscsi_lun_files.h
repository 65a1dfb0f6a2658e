#pragma once

/* Creating, editing and growing iSCSI LUNs, their image files and the progress of their allocation. */

#include <ostra/decls.h>
#include <stdint.h>

OSTRA_BEGIN_DECLS

/** Base types of LUNs ("LUNBaseType"). */
enum { ISCSI_LUN_VOLUME = 0, ISCSI_LUN_FILE = 1, ISCSI_LUN_VIRTUAL = 2, ISCSI_LUN_DEVICE = 3 };

/** What the progress callback of an allocation is given; a unit is 1 MiB. */
typedef struct CFG_LUN_PROGRESS {
    int lun_index;
    uint64_t reported; /**< units done when progress was last written */
    uint64_t done;
    uint64_t total;
} CFG_LUN_PROGRESS;

/** Returns 1 to cancel the allocation, else 0. */
typedef int (*CFG_LUN_PROGRESS_CALLBACK)(CFG_LUN_PROGRESS *progress);

/**
 * Creates a LUN record of `size` GiB (a decimal text) of a base type. A file-based LUN's `path` is its
 * volume, or a meta path within it, which is then cut to the volume in place. `name_or_group` is the volume
 * group of a volume-based LUN and the disk name of a virtual one. Returns the index; the existing index for a
 * known name unless the type is volume-based; -1 for a NULL size or one below 0 or beyond any capacity, no
 * free index, a known name of a volume-based LUN, or a name that cannot be stored or, for a file-based LUN,
 * holds "/" or ":".
 */
int CFG_Add_LUN_Info(const char *name, char *path, const char *size, int thin, int threshold,
                     uint64_t *capacity, char *meta_path, int meta_size, int base_type,
                     const char *name_or_group, int sector_size);
/**
 * Creates the record of a LUN imported from a file or block device. Returns the index, the existing index
 * for a known name, -1, or minus the error number when a device cannot be read.
 */
int CFG_Add_Import_LUN_Info(const char *name, const char *import_path, const char *import_folder,
                            const char *import_name, const char *sector_size, uint64_t *size);
/**
 * Renames a LUN, changes its threshold and prepares its growth to `size` GiB, provided the size does not
 * shrink and the provisioning and path are those stored. 1 when a growth was prepared, 0 when none was
 * needed or nothing matched, -1 on failure (also for a LUN that is not there, a size that is no capacity
 * or a name that another LUN has).
 */
int CFG_Edit_LUN_Info(int index, const char *name, const char *path, const char *size, int thin,
                      int threshold);
/**
 * Prepares the growth of a file-based LUN to `capacity` MiB, which the target commands then carry out; 0, or
 * -1 for a LUN that is not there.
 */
int CFG_Expand_LUN_Info_By_Index(int index, uint64_t capacity);
/**
 * Creates one image file of `count` units of `unit_size` bytes, allocated at once or zero-filled unless
 * `no_fill`. An existing file is kept. 0, -ECANCELED, -ENOSPC, -ENOMEM or -1.
 */
int Create_LUN_File(const char *path, uint64_t unit_size, uint64_t count, int no_fill,
                    CFG_LUN_PROGRESS_CALLBACK progress, CFG_LUN_PROGRESS *context);
/** 1 with a copy of `path` (which the caller frees) in `*name` when it is neither a folder nor a link, else
 * 0. */
int Parse_File_Import(const char *path, char **name);
/** The usual progress callback: writes the LUN's progress and asks to cancel when the LUN is to stop. */
int CFG_Set_LUN_Progress(CFG_LUN_PROGRESS *progress);
/** 1 while an allocation is under way or has left its progress file, else 0. */
int CFG_Is_LUN_In_Process(void);
/** The MiB that allocations under way claim on a volume. */
uint64_t CFG_Get_Instant_Alloc_Size_In_MB(const char *volume_path);
/** Adds (`add` not 0) or releases a claim of the LUN on the volume of a meta path; 0, or -1. */
int CFG_Update_Instant_Alloc_Size_In_MB(int lun, const char *meta_path, int add, uint64_t size);

OSTRA_END_DECLS
