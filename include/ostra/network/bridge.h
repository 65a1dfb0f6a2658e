#pragma once

/*
 * The table of software bridges that programs create over the unit's interfaces. Each bridge has a name,
 * the program that owns it, at most one main interface and any number of slave interfaces. Only the table
 * is kept here: no kernel bridge is made. Results are 0, or -1 on failure, unless stated.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** A bridge as BR_Get_Info reports it. */
typedef struct BR_INFO {
    int id;
    char name[32]; /**< not filled */
    char owner[32];
    char interface[128]; /**< the main interface, or "none" */
} BR_INFO;

/**
 * Adds a bridge without a main interface. Names and owners have at most 32 characters; a name may not be
 * taken, begin with a digit or a reserved prefix such as "eth" or "bond", or hold blanks or punctuation.
 */
int BR_Add(const char *name, const char *owner);
/** Deletes a bridge that `owner` owns, with the entries of its interfaces. */
int BR_Del(const char *name, const char *owner);
/**
 * Attach or detach the main interface of a bridge that `owner` owns. The interface must be in use in the main
 * configuration; a bridge has at most one main interface, and an interface belongs to one bridge.
 */
int BR_Add_Interface(const char *bridge, const char *iface, const char *owner);
int BR_Del_Interface(const char *bridge, const char *iface, const char *owner);
/** Attach or detach a slave interface, on the same terms. */
int BR_Add_Slave_Interface(const char *bridge, const char *iface, const char *owner);
int BR_Del_Slave_Interface(const char *bridge, const char *iface, const char *owner);

/** Copies the bridge that an interface belongs to, or the interface itself; returns 0. */
int BR_Get_Real_Interface_Name(const char *iface, char *out, int size);
/** Fills the number, owner and main interface of the bridge of that name. */
int BR_Get_Info(const char *name, BR_INFO *info);
/** Returns the number of bridges and stores the first `max` of their numbers, ascending; -1 on failure. */
int BR_Enumerate(int *ids, int max);
/** The bridge's dedicated flag, 0 when it is unset or on failure, -1 for a NULL or empty name. */
int BR_Get_Dedicated(const char *name);
/** Sets the flag of a bridge that `owner` owns when the decimal `value` is above 0, else clears it. */
int BR_Set_Dedicated(const char *name, const char *value, const char *owner);

/** Adds a line with the time to the bridge log, when its folder exists; 0, or -1 when it cannot be opened. */
int write_br_log(const char *text);

OSTRA_END_DECLS
