#pragma once

/*
 * The registry of the lock files that this process holds. An fcntl lock belongs to the whole process; the
 * registry makes it one thread's, lets that thread nest its holds, and keeps it from being cancelled.
 * Every `path` here is that of a lock file.
 */

#include <ostra/decls.h>
#include <pthread.h>

OSTRA_BEGIN_DECLS

#define TLC_MAX_FRAMES 10

typedef struct TLC_LINK {
    struct TLC_LINK *next;
    struct TLC_LINK *previous;
} TLC_LINK;

typedef struct TLC_NODE {
    TLC_LINK link;
    int key;            /**< the sum of the path's characters */
    int fd;             /**< of the lock file while it is held, else -1 */
    int holder_thread;  /**< 0 when free */
    int holder_process; /**< 0 when free */
    int for_writing;
    int hold_count;
    int user_count; /**< the holder and those who wait */
    pthread_cond_t released;
    int saved_cancel_state;
    void *frames[TLC_MAX_FRAMES]; /**< where the holder took the lock */
    int frame_count;
    char path[256];
} TLC_NODE;

/** Results of locking and unlocking. */
enum { TLC_NEW_HOLD = 0, TLC_NESTED = 1, TLC_RELEASED = 2, TLC_BUSY = 3, TLC_ERROR = 4 };
/** Results of TLC_Get_Status. */
enum { TLC_FREE = 0, TLC_OTHER_THREAD = 1, TLC_THIS_THREAD = 2, TLC_OTHER_PROCESS = 3, TLC_NO_NODE = 4 };

/** The head of the circular list of nodes, and the mutex that guards it and them. */
extern TLC_LINK TLC_List;
extern pthread_mutex_t *TLC_mtx;
/** The process whose waits are traced; 0 for all. */
extern int TLC_pid;

/** Returns TLC_NEW_HOLD, TLC_NESTED, TLC_BUSY (only when `wait` is 0) or TLC_ERROR. */
int TLC_Lock_File(const char *path, int write, int wait);
/** Return TLC_NESTED, TLC_RELEASED (the descriptor is then unlocked and closed) or TLC_ERROR. */
int TLC_Unlock_File(const char *path);
int TLC_Unlock_File_By_FD(int fd);
/** 1 when the next release of `fd` is the last, else 0. */
int TLC_Lock_File_Removable_After_Unlock(int fd);

/** Lock and unlock the registry's mutex; 0 or -1. */
int TLC_List_Lock(void);
int TLC_List_Unlock(void);

/** A free node that is in no list, or NULL. */
TLC_NODE *TLC_Create(const char *path);
/** Frees a node unless it has users. */
void TLC_Destroy(TLC_NODE *node);

/* The caller of the following holds the registry's mutex. */

/** Links a node at the front of the list, and unlinks one. */
void TLC_Add(TLC_NODE *node);
void TLC_Delete(TLC_NODE *node);
/** The node, or NULL. */
TLC_NODE *TLC_Find(const char *path);
TLC_NODE *TLC_Find_By_FD(int fd);
/** Return the node's descriptor, or -1 when there is no node. A negative `fd` is not stored. */
int TLC_Set_FD(const char *path, int fd);
int TLC_Get_FD(const char *path);
/** Who holds the node, as the calling thread sees it: one of TLC_FREE to TLC_NO_NODE. */
int TLC_Get_Status(const TLC_NODE *node);
/** Makes the calling thread the holder and returns its id; -ENOENT when another one is, -1 for NULL. */
int TLC_Hold_Node(TLC_NODE *node);
/** Forgets the holder and the descriptor; 0, or -1 for NULL. */
int TLC_Release_Node(TLC_NODE *node);
/** Wait on the node's condition, and wake one waiter or all; 0 or -1. */
int TLC_Wait_Node(TLC_NODE *node);
int TLC_Wakeup_Node(TLC_NODE *node, int all);
/** Releases one hold; returns as TLC_Unlock_File. */
int __TLC_unlock_node(TLC_NODE *node);

/** Reads /var/log/tlc.pid into TLC_pid; 1 when that selects this process, else 0. */
int TLC_Debug_Trace_pid(void);
/** 1 when /var/log/tlc.lockfile begins with `path`, else 0. */
int TLC_Debug_Trace_Lockfile(const char *path);

/** Drops the fcntl lock of `fd` and closes it; 0 or -1. */
int ini_conf_unlock_file(int fd);

OSTRA_END_DECLS
