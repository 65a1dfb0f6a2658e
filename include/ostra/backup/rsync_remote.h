#pragma once

/*
 * Questions to a remote rsync server while an rsync job is set up, a compact list of texts for their answers,
 * the local rsync server's switch and the disk-mirroring copy. The client is "/usr/bin/rsync"; a password
 * reaches it through "--password-file=" and a file readable by root alone, never on its command line.
 */

#include <ostra/decls.h>
#include <stdint.h>

OSTRA_BEGIN_DECLS

/**
 * A list of texts in one block: this header, the pointers in the order of appending ended by NULL, and the
 * texts packed from the block's end downwards. Each text costs its length, its NUL and its pointer.
 */
typedef struct STR_LIST {
    uint64_t size;  /**< of the whole block */
    uint64_t free;  /**< bytes left between the pointers and the texts */
    uint64_t count; /**< of texts */
    char *top;      /**< the lowest text */
    __extension__ char *strings[0];
} STR_LIST;

/** A list of 1,024 bytes, or of the least power of two from 2,048 up that holds `size`; NULL above 2^30 or
 * when memory runs out. */
STR_LIST *Str_List_Init(int size);
void Str_List_Free(STR_LIST *list);
/** Appends a copy of the text, moving the list to a larger block when it must (the caller's pointer is then
 * replaced); the new number of texts, or -ECHILD when no larger block can be made, and the list is left as
 * it was. */
int Str_List_Append_String(STR_LIST **list, const char *text);

/** The modules that the server at `server` (an IPv6 address too) offers and that a dry run can enter, as an
 * array of `count` texts ended by NULL, all for the caller to free; a non-NULL array given is freed first.
 * The number of modules, or -1, with no array, when the listing failed or the server's name holds "]" or "/".
 */
int rsync_get_remote_server_share_list(const char *server, int port, char ***modules);
/** Appends to the list the modules of the server (for a path that is empty, "/" or begins with "#") or the
 * folders of the path. 0; -ENOENT for a NULL argument or a server mode above 1; -ESRCH when the client's
 * output or error log cannot be had; the log's class (see RSync_Check_Error_From_Log); -ECHILD when the list
 * cannot grow. */
int RSync_Get_Remote_SubDir(const char *path, const char *user, const char *password, const char *server,
                            int port, int server_mode, STR_LIST **list);
/** The free space that the server reports for a share; -2 for a NULL argument, -3 when the client cannot run
 * or leaves no error log, -44 and -1 for the server's own negative answers, or the log's class. */
int64_t RSync_Get_Free_Space(const char *share_path, const char *user, const char *password,
                             const char *server, int port);
/** Copies the text into the buffer with a backslash before each backslash, "`", double quote and "$", as
 * far as it fits with its NUL; 0. */
int RSync_Passwd_Transfer(const char *text, char *buffer, int size);
/** Starts or stops the rsync server and stores the switch; 0, or -1 when it could not be stored. */
int Set_Rsync_Enable(int on);
/** Starts the disk-mirroring copy to the device, with "-p" when `flag` is non-zero; a device name that
 * begins with "-" starts nothing. 0. */
int Start_ZRAID1(const char *device, int flag);
/** Stops the disk-mirroring copy and forgets its device; 0. */
int Stop_ZRAID1(void);

OSTRA_END_DECLS
