#pragma once

/* What the running target is doing: its portals, its sessions and the initiators connected to it. */

#include <ostra/decls.h>
#include <stdint.h>

OSTRA_BEGIN_DECLS

/** One session of a target, a node of a list whose nodes the caller frees with free(). */
typedef struct CFG_SMIS_SESSION_INFO {
    char initiator_iqn[224];
    char initiator_address[64];
    char values[16][32];
    struct CFG_SMIS_SESSION_INFO *next;
} CFG_SMIS_SESSION_INFO;

/** One initiator connected to a target. */
typedef struct CFG_CONNECTED_INITIATOR {
    char initiator_iqn[224];
    char initiator_address[64];
    char reserved[16]; /**< left as the caller set it */
    int64_t number;
} CFG_CONNECTED_INITIATOR;

/**
 * Stores copies (which the caller frees) of the names of the target's network portals in a portal group,
 * loopback portals left out, at most `max` of them. Their number, or -1 for a NULL argument, an IQN that is
 * no folder name or a portal group that cannot be read.
 */
int Cmd_Get_Smis_Target_Network_Portal_Info(const char *target_iqn, int group, char **portals, int max);
/** Builds the list of the target's sessions from the first session file that can be read; their number, or
 *  -1 when the target has no access-control entries to read (or the IQN is no folder name). */
int Cmd_Get_Smis_Target_Session_Info(const char *target_iqn, CFG_SMIS_SESSION_INFO **sessions);
/** Fills up to `max` entries from every session file of the target; how many were stored, or -1 as above. */
int Cmd_Get_Target_Connected_Initiators(const char *target_iqn, CFG_CONNECTED_INITIATOR *initiators, int max);

OSTRA_END_DECLS
