#pragma once

/*
 * The packages that each package needs or is used by, the order to start or stop them in, and the store's
 * catalogue query. Name arrays are blocks of `count` slots of 257 bytes, each a package name, which the
 * caller frees; an empty answer is NULL with count 0.
 */

#include <ostra/decls.h>
#include <ostra/platform/packages.h>

OSTRA_BEGIN_DECLS

/** The slot of a name in the arrays. */
#define ZPKG_NAME_SLOT 257

/** The packages that `name` needs; their number, -1 for NULL or an unreadable record, -ECHILD without memory.
 */
int Get_Zpkg_Dependent_List(const char *name, char **names);
/** The same from a record that the caller holds; -1 for NULL, -ECHILD without memory. */
int Get_Zpkg_Dependent_List_By_Info(const ZPKG_INFO *info, char **names);
/** The installed packages that need `name`, in the platform's order; their number, or -1. */
int Get_Zpkg_Used_List(const char *name, char **names);
/**
 * `name` and all that it needs (`direction` non-zero), or all that uses it (0), each after the packages
 * that it needs, or that use it; `name` comes last. Returns the count, or -1, also when a package on the way
 * cannot be read.
 */
int Get_Zpkg_Exec_Order_List_By_Name(int direction, const char *name, char **names);
/** One such order for all registered packages; the count (0 without a registry), or -1. */
int Get_Zpkg_Exec_Order_List(int direction, char **names);
/** Writes the store's catalogue query into `query`; 0, or -1 when `query` is NULL. A `lang` "auto" gets the
 * chosen language. */
int Get_ZPKG_Local_Info(char *query, int query_size, char *lang, int lang_size);

OSTRA_END_DECLS
