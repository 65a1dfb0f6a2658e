#pragma once

/* High availability. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

typedef enum HA_SERVICE_ID {
    HA_SERVICE_SMB = 0,
    HA_SERVICE_ISCSI = 1,
    HA_SERVICE_FTP = 2,
    HA_SERVICE_AFP = 3,
    HA_SERVICE_NFS = 4
} HA_SERVICE_ID;

/** 1 when the unit is part of a cluster, else 0. */
int HA_Is_Enabled(void);

/** Hand the request to the cluster manager; 0, or -1 when there is no cluster or no such service. */
int HA_Start_Services_By_Pacemaker(int service);
int HA_Stop_Services_By_Pacemaker(int service);
int HA_Restart_Services_By_Pacemaker(int service);
/** Restarts the iSCSI target through the cluster manager; 0, or -1 when there is no cluster. */
int HA_Restart_ISCSI_By_Pacemaker(void);

/** Lets the cluster partner take over before the unit reboots (1) or powers off (0); 0, or -1. */
int HA_Before_Poweroff(int reboot);
/** Gives the replication resource file the unit's current name; 0, or -1. */
int DRBD_Update_Resource_File(int flags);

OSTRA_END_DECLS
