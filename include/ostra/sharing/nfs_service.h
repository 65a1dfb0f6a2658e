#pragma once

/* The NFS server: its switches and fixed ports, its control, and the bind mounts of the version 4 tree. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Each 1 when the switch is "TRUE" in any case, else 0. */
int Is_NFS_Global_Enabled(void);
int Is_NFSv3_Enabled(void);
int Is_NFSv40_Enabled(void);
int Is_NFSv41_Enabled(void);
int Is_NFSv4_Krb5_Enabled(void);
int Is_NFS_LOG_Enabled(void);
int Is_MANAGE_GIDS_Enabled(void);
int Is_FixedPort_Enabled(void);
int Is_Force_Umask_Enabled(void);

/** Each stores "TRUE" for non-zero, "FALSE" for 0, and restarts nothing; 0 or -EIO. */
int Enable_NFSv3(int on);
int Enable_NFSv40(int on);
int Enable_NFSv41(int on);
int Enable_NFSv4_Krb5(int on);
int Enable_MANAGE_GIDS(int on);
int Enable_FixedPort(int on);
int Enable_Force_Umask(int on);

/** 1 when the service is on and serves version 4.0 or 4.1, else 0. */
int Is_NFSv4_Enabled(void);
/** 1 when the service is on and serves version 3, else 0; version 4 alone does not count. */
int Is_NFS_Enabled(void);

/**
 * Stores the access-log switch and applies it: the kernel switch gets "1" only for `on` exactly 1, and the
 * mount daemon is told. Returns -EIO when the switch was not stored, else 1 when the daemon was signalled and
 * 0 when not.
 */
int Enable_NFS_LOG(int on);

/** The fixed ports of the auxiliary daemons; 0 when unset. */
int Get_NFS_Rquotad_Port(void);
int Get_NFS_NLM_TCP_Port(void);
int Get_NFS_NLM_UDP_Port(void);
int Get_NFS_Mountd_Port(void);
int Get_NFS_Statd_Port(void);
/** Stores the five ports, NULL standing for "0"; 0, or -EIO at the first one not written. */
int Set_NFS_Fixed_Port(const char *rquotad, const char *nlm_tcp, const char *nlm_udp, const char *mountd,
                       const char *statd);
/** 1 when `text` is at most five decimal digits (the empty text passes), else 0. */
int NFS_checkport(const char *text);

/** Switch the whole service and start or stop it; 0, -EIO when the switch was not stored, or -1. */
int Enable_Global_NFS(int on);
int Enable_NFS(int on);
/** 1 when the server runs, else 0. */
int is_NFS_started(void);
/** Restart or stop the service; 1 on success, else 0. */
int restart_NFS(void);
int Restart_NFS(void);
int stop_NFS(void);

/*
 * Each exported share also appears as /share/NFSv=4/<name>, a bind mount of its folder, in the tree that
 * version 4 clients see.
 */

/** 1 when `path` is bind-mounted on the share's mount point of the version 4 tree, else 0. */
int IsBindMounted(const char *name, const char *path);
/** Makes the mount point when needed and bind-mounts `path` on it; 0, -1, or the mount's exit status. */
int BindMount(const char *name, const char *path);
/** Unmounts the share's mount point and removes it; 0, -1, or the unmount's exit status. */
int UnbindMount(const char *name);
/** With version 4 served, drops the share's bind mount when it is there; 0 or the unmount's status. */
int Unbind_Mount_By_Share(const char *name, const char *path);

OSTRA_END_DECLS
