#pragma once

/* The network recycle bin: the "@Recycle" folder of each share, and the files that go there. */

#include <ostra/decls.h>
#include <sys/types.h>

OSTRA_BEGIN_DECLS

/** 1 unless the recycle bin is switched off. */
int Is_Recycle_Bin_Enabled(void);
/** 1 when the recycle bin's flag file exists, else 0. */
int Is_Recycle_Bin_File_Flag_Enabled(void);
/** Switch the recycle bin and restart its daemon; the writer's result, non-zero on success. */
int Enable_Recycle_Bin(int on);
int Enable_Recycle_Bin_Ex(int on);

/** 0 when the path names an Office temporary file ("~$..."), else 1. */
int is_word_temp(const char *path);
/** Prefix tests of a path: 1 when it is on USB, on eSATA or in a share folder, else 0. */
int is_in_usb(const char *path);
int is_in_eSATA(const char *path);
int is_in_share_folder(const char *path);
/** 1 when the path is in an old recycle bin, 2 when only its shorter form matched, else 0. */
int is_in_trash(const char *path);
/** 1 for the side files of Apple clients, else 0. */
int is_apple_special_file(const char *path);
/** 1 when a deleted file at `path` belongs in the recycle bin, else 0. */
int File_Filter(const char *path);
/** The same test for share folders, without looking at the file. */
int File_Filter_Ex(const char *path);
/** 1 when `path` is a share root that gets a recycle bin, and also when it cannot be opened; else 0. */
int is_recycle_bin_share(const char *path);

/** Marks a recycle folder with its icon unless it has one; returns 0. */
int Set_Recycle_Icon(const char *dir, uid_t uid, gid_t gid);
/** Bring the bins of all shares, or of one, in line with the settings; return 0. */
int Set_Recycle_Conf(void);
int Set_Recycle_Conf_Disable(void);
int Set_Recycle_Conf_By_Folder(const char *share);

OSTRA_END_DECLS
