#pragma once

/*
 * The filter of client addresses that may reach the unit at all, apart from the router firewall: three rule
 * lists (the general list, kind 0, "/etc/config/ipsec.conf"; the deny list, kind 1,
 * "/etc/config/ipsec_deny.conf"; the allow list, kind 2, "/etc/config/ipsec_allow.conf"), of which
 * [Network] "IP Security" chooses one, handed to the kernel as one table.
 *
 * A list line is "type:first:second:value:wide" with dotted addresses, the second empty for a single
 * address. Lines that do not hold a valid rule are skipped, neither stored nor counted.
 */

#include <ostra/decls.h>
#include <stddef.h>
#include <stdint.h>

OSTRA_BEGIN_DECLS

enum {
    IPSEC_SINGLE = 0,  /**< one address */
    IPSEC_NETMASK = 1, /**< an address and a netmask */
    IPSEC_RANGE = 2,   /**< first to last address */
    IPSEC_EMPTY = 3,   /**< an empty slot, never written */
};

/** One rule; addresses in host byte order, the first octet in the most significant byte. */
typedef struct IPSEC_RULE {
    uint32_t type;
    uint32_t first;
    uint32_t second; /**< the netmask, the range's end, or 0 for a single address */
    int32_t value;   /**< kept for the caller, not interpreted */
    int64_t wide;    /**< the same */
} IPSEC_RULE;

/**
 * Reads list `kind` (0, 1, 2) into an array whose capacity `*count` gives, and sets `*count` to the number of
 * valid lines. 0 when every one was stored; -ECHILD when the array is NULL or too small for them (size it by
 * a first call with NULL; an empty list gives 0), also for a NULL count; else the failure of opening the
 * list.
 */
int load_all_rules(IPSEC_RULE *rules, int *count, int kind);
/**
 * Appends a rule, unchecked and without looking for duplicates, holding the list's lock meanwhile. 0, or -1
 * for NULL, an unreadable list or a failed rewrite.
 */
int add_rule(const IPSEC_RULE *rule, int kind);
/** Rewrites list `kind` with `count` rules (empty slots left out); 0, or -1. */
int add_all_rules(const IPSEC_RULE *rules, int count, int kind);
/**
 * Removes the first rule of the same type and first address (and netmask, for type 1); the last rule takes
 * its place. 0, or -1 for NULL, no such rule, an unreadable list or a failed rewrite.
 */
int remove_rule(const IPSEC_RULE *rule, int kind);
/** Empties list `kind`: 0 or the failure of opening it; any other kind gives 0. */
int remove_all_rules(int kind);

/* The same for each list: general (no word), Deny and AllowSec. */
int Load_All_IPSEC_Rules(IPSEC_RULE *rules, int *count);
int Load_All_IPSEC_Deny_Rules(IPSEC_RULE *rules, int *count);
int Load_All_IPSEC_AllowSec_Rules(IPSEC_RULE *rules, int *count);
int Add_IPSEC_Rule(const IPSEC_RULE *rule);
int Add_IPSEC_Deny_Rule(const IPSEC_RULE *rule);
int Add_IPSEC_AllowSec_Rule(const IPSEC_RULE *rule);
int Add_All_IPSEC_Rules(const IPSEC_RULE *rules, int count);
int Add_All_IPSEC_Deny_Rules(const IPSEC_RULE *rules, int count);
int Add_All_IPSEC_AllowSec_Rules(const IPSEC_RULE *rules, int count);
int Remove_IPSEC_Rule(const IPSEC_RULE *rule);
int Remove_IPSEC_Deny_Rule(const IPSEC_RULE *rule);
int Remove_IPSEC_AllowSec_Rules(const IPSEC_RULE *rule);
int Remove_All_IPSEC_Rules(void);
int Remove_All_IPSEC_Deny_Rules(void);

/**
 * The mode: 0 off, 1 the general list ("TRUE" or "1"), 2 the deny list, 3 the allow list (also for a
 * missing or unknown value).
 */
int Is_IPSEC_Enabled(void);
/** Stores the mode; non-zero when it was stored. */
int Enable_IPSEC(int mode);
/**
 * Hands the list of the current mode to the kernel, or clears the kernel's table when the mode is 0; does
 * nothing while the firewall package is installed and has taken over ([Global] "first_install_flag" 0 in
 * "/etc/config/ZuFirewall.conf"). 0.
 */
int ipsec_apply_rules(void);
/** Hands the list of the current mode to the kernel, kind 1 for the general list and 2 for the others. 0. */
int ipsec_set_rules(void);
/** Hands the kernel an empty table: kind 2, or 0 with the filter off. 0. */
int ipsec_clean_rules(void);

OSTRA_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(IPSEC_RULE) == 24 && offsetof(IPSEC_RULE, value) == 12 &&
              offsetof(IPSEC_RULE, wide) == 16);
#endif
