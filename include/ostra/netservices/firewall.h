#pragma once

/*
 * The router-mode firewall's records. Each kind keeps its list in a file under /etc/config: a 16-byte header
 * {2, record size, count, 0} and the records as laid out here, byte for byte, the link slot stored as zero.
 * Lists are handed out as chains of malloc'ed records linked through `next`; the kind's FW_Free_* call
 * frees one.
 */

#include <ostra/decls.h>
#include <stddef.h>
#include <stdio.h>

OSTRA_BEGIN_DECLS

/** The one virtual DMZ host, which receives all other inbound traffic; /etc/config/fw_vdmz.conf. */
typedef struct FW_VDMZ {
    char host[256];
    unsigned int log;
    unsigned int reserved;
    struct FW_VDMZ *next;
} FW_VDMZ;

/** A port forward (virtual server); /etc/config/fw_vserver.conf. */
typedef struct FW_VSERVER {
    char host[256];
    unsigned int protocol; /**< 2 UDP, any other value TCP */
    unsigned int external_port;
    unsigned int internal_port;
    unsigned int masquerade; /**< 1: the forwarded traffic leaves the LAN side masqueraded */
    unsigned int log;
    unsigned int padding;
    struct FW_VSERVER *next;
} FW_VSERVER;

/** A filter rule; /etc/config/fw_rule.conf. */
typedef struct FW_RULE {
    char source[256];         /**< an address, a network or a host name */
    char destination[256];    /**< the same forms */
    unsigned int source_kind; /**< 2 negated, 3 any (the text is not used), else the text itself */
    unsigned int destination_kind;
    unsigned int protocol;         /**< 1 TCP, 2 UDP, 100 both */
    unsigned int source_port;      /**< 0 any */
    unsigned int destination_port; /**< 0 any */
    unsigned int valid;            /**< 1 when both addresses are usable */
    unsigned int action;           /**< 1 accept, else drop */
    unsigned int log;
    unsigned int reserved;
    unsigned int source_literal;      /**< 1 exempts the source from the name check */
    unsigned int destination_literal; /**< 1 exempts the destination from the name check */
    unsigned int padding;
    struct FW_RULE *next;
} FW_RULE;

/** A destination whose traffic is dropped; /etc/config/fw_filter.conf. */
typedef struct FW_FILTER {
    char destination[256];
    unsigned int valid; /**< 1 when the destination resolves */
    unsigned int log;
    unsigned int padding[2];
    struct FW_FILTER *next;
} FW_FILTER;

/** A static route; /etc/config/fw_routing_table.conf. */
typedef struct FW_ROUTING_TABLE {
    char network[30];
    char netmask[30];
    char gateway[30];
    char device[10];
    int metric;
    unsigned int user_defined; /**< 1 for routes added through this family */
    unsigned int padding;
    struct FW_ROUTING_TABLE *next;
} FW_ROUTING_TABLE;

/** A port range of a trigger; unused when its first and last ports are both 0. */
typedef struct FW_PORT_RANGE {
    unsigned int protocol; /**< 1 TCP, 2 UDP, 100 both */
    unsigned int first;
    unsigned int last;
} FW_PORT_RANGE;

/** A port trigger (special application); /etc/config/fw_special_application.conf. */
typedef struct FW_SPECIAL_APPLICATION {
    char name[28];
    char host[256]; /**< the LAN host that last used the trigger, "0.0.0.0" for none */
    FW_PORT_RANGE range[3];
    unsigned int enable;
    unsigned int log;
    unsigned int padding[2];
    struct FW_SPECIAL_APPLICATION *next;
} FW_SPECIAL_APPLICATION;

/** A one-to-one address mapping; /etc/config/fw_mapping.conf. */
typedef struct FW_MAPPING {
    char outside[256]; /**< an extra address carried by the WAN interface */
    char inside[256];  /**< the LAN address it is mapped to */
    unsigned int log;
    unsigned int padding;
    struct FW_MAPPING *next;
} FW_MAPPING;

/** Text whose appearance in a web reply drops the packet; /etc/config/fw_string_filter.conf. */
typedef struct FW_STRING_FILTER {
    char string[256];
    unsigned int reserved;
    unsigned int log;
    unsigned int padding[2];
    struct FW_STRING_FILTER *next;
} FW_STRING_FILTER;

/*
 * Readers: the stored list, every whole record of the file in order, or NULL when the file is missing or
 * holds no whole record. When memory runs out, the records read so far.
 */
FW_VDMZ *FW_Get_Vdmz(void);
FW_VSERVER *FW_Get_Vserver(void);
FW_RULE *FW_Get_Rule(void);
FW_FILTER *FW_Get_Filter(void);
FW_ROUTING_TABLE *FW_Get_Routing_Table(void);
/** 0 reads the stored list, 1 the defaults of /etc/fw_special_application.conf.default; else NULL. */
FW_SPECIAL_APPLICATION *FW_Get_Special_Application(int which);
FW_MAPPING *FW_Get_Mapping(void);
FW_STRING_FILTER *FW_Get_String_Filter(void);

/** Free every record of a list; NULL is allowed. */
void FW_Free_Vdmz(FW_VDMZ *list);
void FW_Free_Vserver(FW_VSERVER *list);
void FW_Free_Rule(FW_RULE *list);
void FW_Free_Filter(FW_FILTER *list);
void FW_Free_Routing_Table(FW_ROUTING_TABLE *list);
void FW_Free_Special_Application(FW_SPECIAL_APPLICATION *list);
void FW_Free_Mapping(FW_MAPPING *list);
void FW_Free_String_Filter(FW_STRING_FILTER *list);

/*
 * Writers: replace the kind's file with the list (NULL stores an empty list), each record copied whole with
 * its link slot zeroed. 0, or -1 when the file could not be replaced, which then keeps its old list.
 */
int fw_write_vserver(const FW_VSERVER *list);
int fw_write_rule(const FW_RULE *list);
int fw_write_filter(const FW_FILTER *list);
int fw_write_routing_table(const FW_ROUTING_TABLE *list);
int fw_write_special_application(const FW_SPECIAL_APPLICATION *list);
int fw_write_mapping(const FW_MAPPING *list);
int fw_write_string_filter(const FW_STRING_FILTER *list);

/** Counters: the record count that the file's header states; 0 when it is missing or shorter than that. */
int fw_count_vserver(void);
int fw_count_rule(void);
int fw_count_filter(void);
int fw_count_routing_table(void);
int fw_count_special_application(void);
int fw_count_mapping(void);

/** Writes the header {2, size, count, 0} to an open stream; 0 when all 16 bytes went out, else -1. */
int fw_write_header(FILE *stream, size_t size, int count);

/**
 * Brings a port-trigger file of the older form (version 1) up to date: the default triggers first, then
 * every old one, switched on. A file shorter than its header is removed. 0, also when there was nothing to
 * do, or -1 when the new list could not be stored, which leaves the old file for the next try.
 */
int fw_update_special_application(void);
/** Runs the upgrades that precede every NAT start or stop; the result of the port-trigger one. */
int fw_update_conf(void);
/** Reads the port-forward file with the record size that its header names and changes nothing; 0. */
int fw_update_vserver(void);

OSTRA_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(FW_VDMZ) == 272 && offsetof(FW_VDMZ, log) == 256 && offsetof(FW_VDMZ, next) == 264);
static_assert(sizeof(FW_VSERVER) == 288 && offsetof(FW_VSERVER, protocol) == 256 &&
              offsetof(FW_VSERVER, external_port) == 260 && offsetof(FW_VSERVER, internal_port) == 264 &&
              offsetof(FW_VSERVER, masquerade) == 268 && offsetof(FW_VSERVER, log) == 272 &&
              offsetof(FW_VSERVER, next) == 280);
static_assert(sizeof(FW_RULE) == 568 && offsetof(FW_RULE, destination) == 256 &&
              offsetof(FW_RULE, source_kind) == 512 && offsetof(FW_RULE, destination_kind) == 516 &&
              offsetof(FW_RULE, protocol) == 520 && offsetof(FW_RULE, source_port) == 524 &&
              offsetof(FW_RULE, destination_port) == 528 && offsetof(FW_RULE, valid) == 532 &&
              offsetof(FW_RULE, action) == 536 && offsetof(FW_RULE, log) == 540 &&
              offsetof(FW_RULE, reserved) == 544 && offsetof(FW_RULE, source_literal) == 548 &&
              offsetof(FW_RULE, destination_literal) == 552 && offsetof(FW_RULE, next) == 560);
static_assert(sizeof(FW_FILTER) == 280 && offsetof(FW_FILTER, valid) == 256 &&
              offsetof(FW_FILTER, log) == 260 && offsetof(FW_FILTER, next) == 272);
static_assert(sizeof(FW_ROUTING_TABLE) == 120 && offsetof(FW_ROUTING_TABLE, netmask) == 30 &&
              offsetof(FW_ROUTING_TABLE, gateway) == 60 && offsetof(FW_ROUTING_TABLE, device) == 90 &&
              offsetof(FW_ROUTING_TABLE, metric) == 100 && offsetof(FW_ROUTING_TABLE, user_defined) == 104 &&
              offsetof(FW_ROUTING_TABLE, next) == 112);
static_assert(sizeof(FW_PORT_RANGE) == 12);
static_assert(sizeof(FW_SPECIAL_APPLICATION) == 344 && offsetof(FW_SPECIAL_APPLICATION, host) == 28 &&
              offsetof(FW_SPECIAL_APPLICATION, range) == 284 &&
              offsetof(FW_SPECIAL_APPLICATION, enable) == 320 &&
              offsetof(FW_SPECIAL_APPLICATION, log) == 324 && offsetof(FW_SPECIAL_APPLICATION, next) == 336);
static_assert(sizeof(FW_MAPPING) == 528 && offsetof(FW_MAPPING, inside) == 256 &&
              offsetof(FW_MAPPING, log) == 512 && offsetof(FW_MAPPING, next) == 520);
static_assert(sizeof(FW_STRING_FILTER) == 280 && offsetof(FW_STRING_FILTER, log) == 260 &&
              offsetof(FW_STRING_FILTER, next) == 272);
#endif
