#pragma once

/*
 * The host units that use this unit's iSCSI targets as their own disks: one record per host unit in
 * "/etc/config/kelvo_tmp.conf", known by the pair of the target's IQN and the host's initiator IQN.
 */

#include <ostra/decls.h>
#include <ostra/storage/iscsi_live.h>

OSTRA_BEGIN_DECLS

/** One host unit's record. */
typedef struct KELVO_HOST_INFO {
    char target_iqn[128];
    char initiator_iqn[128];
    char address[16];
    char address_list[256]; /**< "--" when none is stored */
    char server_name[64];
    int hide;
    int sys_port;
    int https_port;
    int https_only;
} KELVO_HOST_INFO;

/** Stores the host numbers, ascending, at most `max` of them; returns how many hosts there are. */
int Kelvo_Enumerate(int *ids, int max);
/** Stores the number of hosts; 0, or -1 when it cannot be written. */
int Kelvo_Set_TotalCount(int n);
/** Reads the number of hosts (0 when none is stored); 0, or -1 for NULL. */
int Kelvo_Get_TotalCount(int *n);
/** The lowest free host number from 1 on, taken too when `take` is not 0; -1 when none can be had. */
int Kelvo_Get_Next_Available_Id(int take);
/**
 * Copies (at most 63 characters) the address of the first initiator connected to the target whose IQN
 * holds `initiator_part`; 0, or -1 when none is connected, none matches or an argument is NULL.
 */
int Kelvo_Get_ipaddr_by_IQN(const char *target_iqn, const char *initiator_part, char *address);
/**
 * Names a host unit for a message: the name that a reverse lookup of `address` gives when it differs from
 * the address, else the text after the last ':' of `iqn`, else "--". An empty address leaves `name` alone.
 * 0, or -1 for a NULL name.
 */
int Kelvo_ipaddr_to_ServerName(const char *address, char *name, int size, const char *iqn);
/** The host's stored name, else the text after the last ':' of its initiator IQN, else "--"; 0, or -1 for a
 *  NULL name. */
int Kelvo_id_to_ServerName(int id, char *name, int size);
/**
 * Finds the host of the two IQNs (in any case), shows it again and, with an address, stores the address.
 * The host's number, or -1 when none matches.
 */
int Kelvo_check_connection_type(const char *target_iqn, const char *initiator_iqn, const char *address);
/** 1 when one of the `n` entries is the initiator `iqn` (in any case), else 0. */
int Kelvo_check_connection_status(int n, const CFG_CONNECTED_INITIATOR *entries, const char *iqn);
/** Reports in the notices that the host of the two IQNs lost its connection, unless the unit is shutting
 *  down; 0. */
int Kelvo_disconnection_handle(const char *target_iqn, const char *initiator_iqn);
/** Reads the host's record; a missing text reads empty and a missing number leaves the caller's; 0, or -1
 *  for NULL. */
int Kelvo_Get_Host_Info(int id, KELVO_HOST_INFO *info);
/** Asks the local remote-disk program to refresh the host information of the remote-disk initiator nodes at
 *  `address`, or of all of them for NULL; 0. */
int Kelvo_update_http_info(const char *address);

OSTRA_END_DECLS
