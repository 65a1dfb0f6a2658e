#pragma once

/*
 * A small ini file held in memory as lists, in file order. Names match exactly and the first match counts.
 * Nothing here locks. Results are 0 or a negative errno value unless stated, -EINVAL for a NULL argument.
 * A text that would not read back as the name, key or value that it was given for is -EINVAL too.
 */

#include <ostra/decls.h>
#include <stdint.h>
#include <stdio.h>

OSTRA_BEGIN_DECLS

typedef struct PAIR_NODE {
    struct PAIR_NODE *next;
    char *value; /**< stored behind the key */
    __extension__ char key[0];
} PAIR_NODE;

/** The first section is nameless when the file has pairs before its first header. */
typedef struct SECT_NODE {
    struct SECT_NODE *next;
    PAIR_NODE *pairs;
    __extension__ char name[0];
} SECT_NODE;

/** Return the number of sections; -ENOMEDIUM for something that is not a regular file. */
int Read_Conf_File(const char *path, SECT_NODE **list);
int Parse_Conf_Cache(char *text, SECT_NODE **list);
/** The file's text, ending with a line feed, for the caller to free. Returns its length. */
int Cache_Conf_File(const char *path, char **text);

/** Both replace the file in one step and keep its mode and owner. */
int Write_Conf_File(const char *path, const SECT_NODE *list);
int Update_Conf_File(const char *path, const SECT_NODE *list);
/** -EIO when the stream reports an error. */
int Write_Sect_Node(FILE *stream, const SECT_NODE *list);
int Write_Pair_Node(FILE *stream, const PAIR_NODE *pairs);

/** Point `value` into the list; -ENOANO without the section, -ENODATA without the key. */
int Get_Conf_String_Pointer(const SECT_NODE *list, const char *section, const char *key, char **value);
int Get_Pair_String_Buffer(const PAIR_NODE *pairs, const char *key, char **value);
/** Copy the value, or give -EOVERFLOW. `size` is the buffer's, and becomes the size that the value needs. */
int Get_Conf_String_Value(const SECT_NODE *list, const char *section, const char *key, char *buffer,
                          int *size);
int Get_Pair_String_Value(const PAIR_NODE *pairs, const char *key, char *buffer, int *size);
int Get_Pair_Int64_Value(const PAIR_NODE *pairs, const char *key, int64_t *out);
/** -EOVERFLOW for a wider number, whose low 32 bits are stored all the same. */
int Get_Pair_Int32_Value(const PAIR_NODE *pairs, const char *key, int32_t *out);

/** Set or append a pair; a NULL `value` removes it. */
int Set_Pair_String_Value(PAIR_NODE **pairs, const char *key, const char *value);
int Set_Pair_Integer_Value(PAIR_NODE **pairs, const char *key, int64_t value);
/** The same, appending a missing section. The list must not be empty. */
int Set_Conf_String_Value(SECT_NODE *list, const char *section, const char *key, const char *value);
int Set_Conf_Integer_Value(SECT_NODE *list, const char *section, const char *key, int64_t value);

/** A new node that is in no list yet, for the caller to link or free. */
int Create_Sect_Node(SECT_NODE **node, const char *name);
int Create_Pair_Node(PAIR_NODE **node, const char *key, const char *value);
/** Free a whole list. */
int Free_Sect_Node(SECT_NODE *list);
int Free_Pair_Node(PAIR_NODE *pairs);

OSTRA_END_DECLS
