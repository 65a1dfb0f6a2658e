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

/** The programs and the forwarding switch that the firewall uses; read at each use. */
extern char iptables[256];   /**< "/sbin/iptables" */
extern char devnull[256];    /**< "2>/dev/null 1>/dev/null": the programs' output and errors are discarded */
extern char ip_forward[256]; /**< "/proc/sys/net/ipv4/ip_forward" */

/** The LAN host to which a refresh forwards the inbound ports of the port triggers. */
typedef struct FW_TRIGGER {
    int flag; /**< 1: use the record */
    char host[256];
} FW_TRIGGER;

/*
 * Comparisons: 0 when two records are equal by the kind's own rule, 1 when not (also for NULL). The link
 * never counts.
 */
int fw_comp_dmz(const FW_VDMZ *a, const FW_VDMZ *b);           /**< host and log */
int fw_comp_vserver(const FW_VSERVER *a, const FW_VSERVER *b); /**< every field */
int fw_comp_rule(const FW_RULE *a, const FW_RULE *b);          /**< all but valid and the literal flags */
int fw_comp_filter(const FW_FILTER *a, const FW_FILTER *b);    /**< destination and log */
int fw_comp_routing_table(const FW_ROUTING_TABLE *a, const FW_ROUTING_TABLE *b); /**< all but user-defined */
int fw_comp_mapping(const FW_MAPPING *a, const FW_MAPPING *b); /**< both addresses and log */
int fw_comp_string_filter(const FW_STRING_FILTER *a, const FW_STRING_FILTER *b); /**< string and log */
/** 0 when both ranges are unused, or when protocol, first and last port agree; else 1. */
int fw_comp_fw_port(const FW_PORT_RANGE *a, const FW_PORT_RANGE *b);
/**
 * 0 when name, ranges, enable and log agree; -ERANGE for the same name otherwise; 1 when range 0 or 1
 * differs; -EDEADLK for another name over the same three ranges; else 1.
 */
int fw_comp_special_application(const FW_SPECIAL_APPLICATION *a, const FW_SPECIAL_APPLICATION *b);

/*
 * List operations. Each reads the kind's list, changes it and replaces the file whole, under a lock; a new
 * record is first tried alone on the packet filter, and every change but a route's ends in a refresh. The
 * results are the kind's codes: 0 for success, -EIO when the list could not be stored (the old list then
 * stays), and for a refused record, a failed trial or a record not found:
 *                 refused            trial fails   not found
 *   Vserver       -1                 -ENXIO        -ENOENT     (rename: trial -ENOMEM)
 *   Rule          -ESRCH, -ENOEXEC   -EIO          -EINTR      (rename: trial -EACCES)
 *   Filter        -EBADF             -ECHILD       -EAGAIN     (rename: trial -EFAULT)
 *   Routing_Table -EISDIR            -1            -ENOTDIR    (rename: route fails -ENFILE)
 *   Special_App.  -EROFS, -ERANGE,   -EPIPE        -EMLINK     (rename: trial -EDOM)
 *                 -EDEADLK
 *   Mapping       -ELOOP, -ENOMSG,   -ECHRNG       -41         (rename: trial -EL2NSYNC)
 *                 -EIDRM
 *   String_Filter -ELIBBAD           -ELIBSCN      -ELIBMAX    (rename: not tried)
 * A rename to an equal record returns 0 and touches nothing.
 */
int FW_Add_Vserver(const FW_VSERVER *rec);
int FW_Del_Vserver(const FW_VSERVER *rec);
int FW_Ren_Vserver(const FW_VSERVER *new_rec, const FW_VSERVER *old_rec);
/**
 * Adds a rule. With rules stored, the caller's valid flag is set to 1, every stored flag is recomputed and
 * an unusable rule is refused with -ENOEXEC; the first rule is stored as given, unchecked.
 */
int FW_Add_Rule(FW_RULE *rec);
/** Also refreshes when nothing matched. */
int FW_Del_Rule(const FW_RULE *rec);
/** Stores `new_rec` as given, then puts the result of the check (1 usable, 0 not) into its valid flag. */
int FW_Ren_Rule(FW_RULE *new_rec, const FW_RULE *old_rec);
/**
 * Moves a rule up (1, towards the head) or down (2). 0 also when nothing moved, and then only refreshes;
 * -EIO when the moved list could not be stored.
 */
int FW_Move_Rule(const FW_RULE *rec, int direction);
/** With filters stored, a new one is stored with the valid flag of its check; the first must resolve. */
int FW_Add_Filter(const FW_FILTER *rec);
int FW_Del_Filter(const FW_FILTER *rec);
int FW_Ren_Filter(const FW_FILTER *new_rec, const FW_FILTER *old_rec);
/** Sets the caller's user-defined flag to 1 and adds the route to the kernel at once; no refresh. */
int FW_Add_Routing_Table(FW_ROUTING_TABLE *rec);
/** Deletes the caller's route from the kernel, then from the list. */
int FW_Del_Routing_Table(const FW_ROUTING_TABLE *rec);
/** Adds the new route to the kernel, stores it in place of the old one and deletes the old route. */
int FW_Ren_Routing_Table(const FW_ROUTING_TABLE *new_rec, const FW_ROUTING_TABLE *old_rec);
int FW_Add_Special_Application(const FW_SPECIAL_APPLICATION *rec);
int FW_Del_Special_Application(const FW_SPECIAL_APPLICATION *rec);
int FW_Ren_Special_Application(const FW_SPECIAL_APPLICATION *new_rec, const FW_SPECIAL_APPLICATION *old_rec);
/** Deleting takes down every address alias of the WAN device that the mappings had. */
int FW_Add_Mapping(const FW_MAPPING *rec);
int FW_Del_Mapping(const FW_MAPPING *rec);
int FW_Ren_Mapping(const FW_MAPPING *new_rec, const FW_MAPPING *old_rec);
int FW_Add_String_Filter(const FW_STRING_FILTER *rec);
int FW_Del_String_Filter(const FW_STRING_FILTER *rec);
int FW_Ren_String_Filter(const FW_STRING_FILTER *new_rec, const FW_STRING_FILTER *old_rec);
/** Stores exactly this DMZ record and refreshes; 0 also when it was stored already, -EIO when it cannot be.
 */
int FW_Modify_Vdmz(const FW_VDMZ *rec);

/** 0, or -ENOEXEC when an address that the name check covers is a host name that does not resolve. */
int fw_rule_valid(const FW_RULE *rec);
/** 0 when the destination resolves, else -ENOEXEC. */
int fw_filter_valid(const FW_FILTER *rec);
/** The number of stored rules whose valid flag is 1. */
int fw_count_valid_rule(void);

/**
 * Records the LAN host that used a port trigger: the first stored trigger with a range of this protocol
 * (or of both) that holds the port. -1 when its host changed and was stored, 0 when there is no such
 * trigger or it has that host already, -EIO when the host could not be stored.
 */
int FW_Check_Special_Application(int protocol, int port, const char *host);
/** Prints a trigger to standard output as HTML lines. */
void FW_Debug_SA(const FW_SPECIAL_APPLICATION *rec);

/** 2 for a host name (a character other than a digit, "." or "/"), else 1 for three characters, else 3. */
int FW_Check_Addr(const char *text);
/** Copies the first IPv4 address of a name; 0, or -1 when it does not resolve or does not fit `size`. */
int FW_Resolve_Addr(const char *name, char *out, int size);
/**
 * The kernel's IPv4 routes that are up, as a new list; user-defined is 1 for those stored as static routes.
 * NULL when none is up or the table cannot be read.
 */
FW_ROUTING_TABLE *FW_Get_Default_Routing_Table(void);
/** 1 when the list holds a route equal to `rec`, else 0. */
int is_user_define_table(const FW_ROUTING_TABLE *list, const FW_ROUTING_TABLE *rec);

/* The NAT switches: the queries give 0 for on and -1 for off. */
int FW_Is_NAT_Enable(void);
int FW_Is_ICMP_Request(void);
int FW_Is_DMZ_Enable(void);
/** Stores the switch and, when it flips between off and 1 or 0, begins NAT anew; 0, or -1 unstored. */
int FW_Set_NAT(int on);
int FW_Set_DMZ(int on);
/** Stores the ping switch without a refresh; 0, or -1. */
int FW_Set_ICMP_Request(int on);
/** Upgrades the lists and starts or stops NAT as its switch says; 0, or -1 when forwarding failed. */
int FW_Begin_NAT(const FW_TRIGGER *trigger);
/** Switch forwarding on and refresh; 0, or -1 when forwarding could not be switched (the refresh runs). */
int FW_Start_NAT(const FW_TRIGGER *trigger);
int FW_Stop_NAT(void);
/** Stops and starts; -1 when either did. */
int FW_Restart_NAT(void);
/** Switches forwarding on (also for 0) and flushes the tables; 0, or -1 when the switch cannot be written. */
int FW_Enable_NAT(int on);
/** Rebuilds the packet filter from all the lists and the NAT switches; 0. */
int FW_Refresh_NAT(const FW_TRIGGER *trigger);
/** Flush the filter table, and the nat table's POSTROUTING with the LAN masquerade; 0, or -1. */
int fw_flush_normal_table(void);
int fw_flush_postrouting(void);
/** Puts the accept (non-zero) or drop of the LAN web-management port first in PREROUTING; 0. */
int fw_set_web_access(int accept);
/** Drops the web-management port on the WAN address unless access from `selector` is allowed; 0. */
int FW_Add_Web_Access_Rule(int selector);
/** Sends ping on the WAN device to the "icmp_pkts" chain, or empties it while ping is allowed; 0. */
int FW_Add_ICMP_Rule(void);

/** Empty the lists (each record through its delete) and begin NAT anew; the string filters stay. */
int FW_Reset(void);
void FW_Reset_Router(int again);
void FW_Reset_Vserver(int again);
void FW_Reset_Mapping(int again);
void FW_Reset_Special_Application(int again);
void FW_Reset_Filter(int again);
void FW_Reset_Rule(int again);
/** Stores a DMZ record of host "0.0.0.0" and switches the DMZ off; the last result, 0 with no record. */
int FW_Reset_Vdmz(int again);

/*
 * Applying records. Modes: 1 append (the record's chain made or emptied, hooked in at the end), 2 replace
 * the entry at `position`, 3 insert at `position`; index -1 is the trial of an add or rename. 0, or -1
 * when a command whose failure counts failed, or for a mode that the kind does not have.
 */
int fw_run_vdmz(const FW_VDMZ *rec);
int fw_run_vserver(const FW_VSERVER *rec, int mode, int position, int index);
int fw_run_rule(const FW_RULE *rec, int mode, int position, int index, int nat);
int fw_run_filter(const FW_FILTER *rec, int mode, int position, int index, int nat);
/** Adds (1) or deletes the route; 0, or -1 when the command failed or a text would read as an option. */
int fw_run_routing_table(const FW_ROUTING_TABLE *rec, int add);
int fw_run_special_application(const FW_SPECIAL_APPLICATION *rec, int index, const FW_TRIGGER *trigger);
/** Also gives the WAN device the alias; -1 with nothing run when the outside address is not IPv4. */
int fw_run_mapping(const FW_MAPPING *rec, int mode, int position, int index);
int fw_run_string_filter(const FW_STRING_FILTER *rec, int mode, int position, int index, int nat);
/** Remove an entry of the nat table's PREROUTING; the command's raw wait status. */
int fw_remove_vserver(int position);
int fw_remove_rule(int position);
int fw_remove_filter(int position);
/** Apply every stored record of a kind; 0. */
int FW_Start_Vdmz(void);
int FW_Start_Vserver(void);
int FW_Start_Rule(int nat);
int FW_Start_Filter(int nat);
int FW_Start_Routing_Table(void);
int FW_Start_Special_Application(const FW_TRIGGER *trigger);
int FW_Start_Mapping(void);
int FW_Start_String_Filter(int nat);
/** Re-points the port forwards to the WAN address at their entries; 0. */
int FW_Refresh_Vserver(void);
/** Writes the LAN address and its prefix length, "a.b.c.d/n", into `out` (19 bytes); the length, or -1. */
int get_netgroup(char *out);
/** Copies `text` into `buf` (as long as it) and returns its n-th dotted part, or NULL. */
char *parser_ipaddr(char *buf, const char *text, int n);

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
