#pragma once

/*
 * The older target model applied to its target daemon: the daemon's file "/etc/ietd.conf", the set-up of
 * each target in the running daemon through its management tool, the service's start and stop, and the live
 * sessions and volumes of a target.
 */

#include <ostra/decls.h>
#include <stdint.h>

OSTRA_BEGIN_DECLS

/** A volume of a running target. */
typedef struct ISCSI_RT_VOLUME {
    int lun;
    char io_mode[4];
    char path[256];
    struct ISCSI_RT_VOLUME *next;
} ISCSI_RT_VOLUME;

/** A session of a running target. */
typedef struct ISCSI_RT_SESSION {
    int64_t sid;
    uint32_t cid;
    char initiator[256];
    char address[20];
    int login;
    struct ISCSI_RT_SESSION *next;
} ISCSI_RT_SESSION;

/** The live state of one target. */
typedef struct ISCSI_RT_INFO {
    uint32_t tid;
    ISCSI_RT_VOLUME *volumes;
    ISCSI_RT_SESSION *sessions;
} ISCSI_RT_INFO;

/**
 * Sets up target `tid`, or every enabled target for 0, in the running daemon: the target with its
 * parameters, each LUN whose image is at least its capacity (a smaller one deletes the target), the accounts
 * and the digests. The tool's results are not examined; returns 0.
 */
int Set_iSCSI_Param(int tid);
/** Writes "/etc/ietd.conf" whole; 0, or the errno value of the failed write. */
int Generate_IET_Conf(void);
/** Removes "/etc/ietd.conf" and, when iSNS is on with a server, writes it with the server's line alone; 0. */
int Set_iSNS(void);
/** Starts the service (through the cluster when high availability is on, then its result); else 0. */
int Start_iSCSI(void);
/** Stops the service; 1 when that succeeded, else 0. */
int Stop_iSCSI(void);
/** 1 when the target's log daemon runs, else 0. */
int Is_iSCSI_Started(void);
/** The live sessions and volumes of the target of that IQN (in any case); NULL when the daemon lists no
 *  volumes of it. Free it with Free_iSCSI_RTInfo. */
ISCSI_RT_INFO *Get_iSCSI_RTInfo(const char *iqn);
void Free_iSCSI_RTInfo(ISCSI_RT_INFO *info);

/** Start or stop a storage LUN: they do nothing and return 0. */
int target_transport_start_storage_lun_by_mapping_name(const char *name);
int target_transport_stop_storage_lun_by_mapping_name(const char *name);
int target_transport_start_storage_lun_by_lun_id(int lun);
int target_transport_stop_storage_lun_by_lun_id(int lun);
/** The same, passed on: their result. */
int Start_StorageLun_By_MappingName(const char *name);
int Stop_StorageLun_By_MappingName(const char *name);
int Start_StorageLun_By_LunId(int lun);
int Stop_StorageLun_By_LunId(int lun);

OSTRA_END_DECLS
