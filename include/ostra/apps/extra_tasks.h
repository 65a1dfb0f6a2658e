#pragma once

/* The background tasks that packages and other components register, as the web interface lists them. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** One task: its name and its line of information. */
typedef struct EXTRA_TASK_INFO {
    char name[512];
    char Task_Info[512];
} EXTRA_TASK_INFO;

/**
 * Lists the tasks of the enabled packages, then those registered in "/etc/extra_task.conf" that no package
 * of the same name stands for. `*list` is NULL or a block of an earlier call, which is grown in place and
 * which the caller frees. Returns the number of entries (`*list` is left as it was for none), or -1 for a
 * NULL `list` or when memory runs out.
 */
int Get_All_Task_Info(EXTRA_TASK_INFO **list);
/**
 * Puts the registered task `name` at the start of `*list` (NULL or a block of an earlier call), grown to
 * one entry at least; its information is empty when it has none. Returns 0, or -1 for NULL arguments or
 * when memory runs out.
 */
int Get_Task_Info(const char *name, EXTRA_TASK_INFO **list);

OSTRA_END_DECLS
