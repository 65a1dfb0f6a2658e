#pragma once

/* SMB switches whose effects reach beyond one setting. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 when `module` is among the "vfs objects" of a section of `file`, else 0. */
int is_vfs_object_set(const char *section, const char *module, const char *file);
/** Adds a module; 1 when it was there already, else the writer's result (non-zero on success). */
int add_vfs_object(const char *section, const char *module, const char *file);
/**
 * Removes a module; the writer's result when modules remain, else 1 when the module was there and 0 when
 * it was not.
 */
int remove_vfs_object(const char *section, const char *module, const char *file);

/** 1 when the server has the module for Windows access lists, else 0. */
int Is_Win_ACL_Supported(void);
/** 1 when Windows access lists are switched on (any stored value but "FALSE"), else 0; off when unset. */
int Is_Win_ACL_Enabled(void);
/** Switches Windows access lists on the server and on the shares that follow it; 0 or -EIO. */
int Enable_Win_ACL(int on);

/** 1 when the kernel SMB server is in use, else 0. */
int Is_Ksmbd(void);
/** Switches to the kernel SMB server, which cannot demand encryption, or back; 0 or -EIO. */
int Enable_Ksmbd(int on);

/** 1 when home folders are switched on (any stored value but "FALSE"), else 0; off when unset. */
int Is_Home_Folder_Enabled(void);
/** 1 when the home folders' flag file exists, else 0. */
int Is_Home_Folder_Flag_Enabled(void);
/**
 * Switches home folders, kept under `path`, and restarts the file services. Returns 0, -1 when the switch
 * cannot be stored, -10 when the SMB server failed to restart, or the failure of making the home share.
 */
int Enable_Home_Folder(int on, const char *path);
/** Switches home folders off and leaves the services alone; the writer's result, non-zero on success. */
int Disable_Home_Folder(void);

/** Hands fixed DNS servers to the network service, or stops; 0 on success, else -1. */
int Enable_Specified_DNS(int on, const char *dns1, const char *dns2, const char *dns3, const char *domain,
                         int strict);

OSTRA_END_DECLS
