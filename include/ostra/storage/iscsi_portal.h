#pragma once

/* The iSCSI portal: the service switch and port, iSNS registration and the records in use. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

#define ISCSI_MAX_RECORDS 256

/** The portal as CFG_Get_Portal_Info reads it. */
typedef struct CFG_PORTAL_INFO {
    int max_targets; /**< always 256 */
    int max_luns;    /**< always 256 */
    int service_on;
    char port[32];
    int isns_on;
    char isns_ip[32];
    char iqn_prefix[224];
    char uni_string[224]; /**< the unit suffix, with its leading dot */
    int target_count;
    int targets[ISCSI_MAX_RECORDS];
    int lun_count;
    int luns[ISCSI_MAX_RECORDS];
    int initiator_count;
    int initiators[ISCSI_MAX_RECORDS];
} CFG_PORTAL_INFO;

/** Fills the record; 0, or -1 for NULL. */
int CFG_Get_Portal_Info(CFG_PORTAL_INFO *portal);
/** Sets `*on` to 1 when the service is on (else 0) and copies the port; the port's length, or -1 when it is
 *  missing. */
int CFG_Get_Portal_Service(int *on, int size, char *port);
/** 1 when the service is on, else 0. */
int CFG_Is_Portal_Service_enable(void);
/**
 * Switches the service and, when `port` is given, stores that port unless another program listens on it.
 * 0, or -1 when the port is in use (the switch is changed all the same).
 */
int CFG_Enable_Portal_Service(int on, const char *port);
/** Switches iSNS registration and, when given, stores the server's address; 0, or -1 for an address that
 *  cannot be stored. */
int CFG_Enable_Portal_iSNS(int on, const char *address);
/** Sets `*on` and copies the iSNS server's address; 0. */
int CFG_Get_Portal_iSNS(int *on, int size, char *address);

/** Store up to `max` indexes in use, ascending, and return how many were stored. */
int CFG_Get_Portal_Target_List(int max, int *indexes);
int CFG_Get_Portal_LUN_List(int max, int *indexes);
int CFG_Get_Portal_Init_List(int max, int *indexes);

/** 1 when the index is in use, else 0. */
int CFG_Is_Target_Valid(int index);
int CFG_Is_LUN_Valid(int index);
int CFG_Is_Initiator_Valid(int index);

OSTRA_END_DECLS
