#pragma once

/*
 * The option lists through which the VPN client profiles write their pppd and OpenVPN files and rewrite
 * imported OpenVPN files: one option a line ("name value"), and inline blocks between an opening and a
 * closing tag ("<ca>" ... "</ca>"). A list is handed around by its first node; an empty list is a single
 * node without a name, or NULL. Nodes and their texts come from malloc.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

typedef struct VPN_OPTION {
    char *name;
    char *value; /**< NULL for an option without an argument */
    int kind;    /**< 0 a plain line, 1 an inline block */
    struct VPN_OPTION *next;
} VPN_OPTION;

/** Parses a text into a new list; NULL when it holds no option or is malformed (such as a block whose
 * closing tag is not its opening tag). Comments begin with "#" or ";" and run to the line end. */
VPN_OPTION *read_vpn_content(const char *text);
/** Reads and parses a whole regular, non-empty file; NULL when it cannot be read or parsed. */
VPN_OPTION *read_vpn_config(const char *path);
/** Replaces the file by the plain options in list order, then the inline blocks, with mode 0600: 1, or 0
 * when it could not be written or an option cannot stand in it; the old file then stays. NULL writes an
 * empty file. */
int write_vpn_config(VPN_OPTION *list, const char *path);
/** Sets an option (names in any letter case): a repeatable one goes after the first run of its name, any
 * other replaces the first of its name; else it is appended. Returns the first node, NULL when memory runs
 * out or the name is NULL. */
VPN_OPTION *add_vpn_option(VPN_OPTION *list, const char *name, const char *value, int kind, int repeatable);
/** Removes the options of the name (any name when NULL) whose value begins with `value_prefix` (any value
 * when NULL; an option without a value always matches). Returns the new first node, NULL when none is
 * left. */
VPN_OPTION *del_vpn_option(VPN_OPTION *list, const char *name, const char *value_prefix);
/** The first option of the name, in any letter case, or NULL. */
VPN_OPTION *get_vpn_option(VPN_OPTION *list, const char *name);
/** Prints each option to standard output. */
void dump_option(VPN_OPTION *list);
/** Applies the options that every OpenVPN client file of profile n gets; returns the list. */
VPN_OPTION *Override_OPENVPN_Option(VPN_OPTION *list, int n);
/** A new copy of the first `length` characters without white space at either end and without carriage
 * returns; NULL for a length of 0 or for white space only. */
char *ntrim(const char *text, int length);

OSTRA_END_DECLS
