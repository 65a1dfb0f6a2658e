/*
 * A name-service module that serves a directory's accounts from /etc/directory/passwd and
 * /etc/directory/group, in the files' formats. Names are looked up in any letter case, as a directory
 * server compares them. Tests list it after "files" in /etc/nsswitch.conf.
 */

#include <errno.h>
#include <grp.h>
#include <nss.h>
#include <pthread.h>
#include <pwd.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

/* Both paths are opened afresh by each lookup by name or id, while a listing keeps one stream open
   between calls. */
#define USERS "/etc/directory/passwd"
#define GROUPS "/etc/directory/group"

/* Guards the two cursors below, which all threads of the process share. Lookups by name or id open
   a stream of their own and so do not take it. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static FILE *user_cursor;
static FILE *group_cursor;

/* Puts a listing at its first entry, and must be called with the lock held. A stream that is
   already open is rewound, so a second set call restarts the listing. The "e" in the mode closes
   the descriptor on exec, so programs the host process starts do not inherit it. */
static enum nss_status open_cursor(FILE **cursor, const char *path) {
    if (*cursor)
        rewind(*cursor);
    else
        *cursor = fopen(path, "re");
    return *cursor ? NSS_STATUS_SUCCESS : NSS_STATUS_UNAVAIL;
}

/* Clearing the pointer lets the end call be repeated without a double fclose, and makes the next
   get call open the file again from its start. */
static void close_cursor(FILE **cursor) {
    if (*cursor)
        fclose(*cursor);
    *cursor = NULL;
}

/* Reads one entry at the stream's position. The strings of the entry point into the caller's
   buffer, so they are valid only as long as that buffer is, but do not depend on the stream. */
static enum nss_status next_user(FILE *file, struct passwd *entry, char *buffer, size_t size, int *error) {
    struct passwd *found = NULL;
    const long before = ftell(file);
    const int failed = fgetpwent_r(file, entry, buffer, size, &found);
    /* TRYAGAIN with ERANGE asks the C library to call again with a larger buffer. The seek back
       makes that call read the same line; without it the entry would be missing from the listing. */
    if (failed == ERANGE) {
        fseek(file, before, SEEK_SET);
        *error = ERANGE;
        return NSS_STATUS_TRYAGAIN;
    }
    /* The end of the file and any other read failure both end the listing as NOTFOUND, and leave
       *error untouched. */
    return failed || !found ? NSS_STATUS_NOTFOUND : NSS_STATUS_SUCCESS;
}

/* Works as next_user does. The member pointers and names must also fit in the buffer, so a group
   with many members is the likeliest to need the ERANGE retry. */
static enum nss_status next_group(FILE *file, struct group *entry, char *buffer, size_t size, int *error) {
    struct group *found = NULL;
    const long before = ftell(file);
    const int failed = fgetgrent_r(file, entry, buffer, size, &found);
    if (failed == ERANGE) {
        fseek(file, before, SEEK_SET);
        *error = ERANGE;
        return NSS_STATUS_TRYAGAIN;
    }
    return failed || !found ? NSS_STATUS_NOTFOUND : NSS_STATUS_SUCCESS;
}

enum nss_status _nss_directory_setpwent(int stay_open) {
    (void)stay_open;
    pthread_mutex_lock(&lock);
    const enum nss_status status = open_cursor(&user_cursor, USERS);
    pthread_mutex_unlock(&lock);
    return status;
}

enum nss_status _nss_directory_endpwent(void) {
    pthread_mutex_lock(&lock);
    close_cursor(&user_cursor);
    pthread_mutex_unlock(&lock);
    return NSS_STATUS_SUCCESS;
}

/* Opens the file itself if no set call came first. An open cursor is not rewound, so each call
   goes on where the last one stopped; the lock covers the read as well, because reading moves the
   shared position. */
enum nss_status _nss_directory_getpwent_r(struct passwd *entry, char *buffer, size_t size, int *error) {
    pthread_mutex_lock(&lock);
    enum nss_status status = user_cursor ? NSS_STATUS_SUCCESS : open_cursor(&user_cursor, USERS);
    if (status == NSS_STATUS_SUCCESS)
        status = next_user(user_cursor, entry, buffer, size, error);
    pthread_mutex_unlock(&lock);
    return status;
}

/* Scans from the first line, and the first match wins. A non-null name decides alone and uid is
   then ignored. The entry keeps the file's spelling: asking for "ANN" finds "ann" and returns
   "ann". */
static enum nss_status find_user(const char *name, uid_t uid, struct passwd *entry, char *buffer, size_t size,
                                 int *error) {
    FILE *file = fopen(USERS, "re");
    if (!file)
        return NSS_STATUS_UNAVAIL;
    enum nss_status status;
    /* A match breaks out with SUCCESS still in status; otherwise status holds the reason the loop
       ended. A buffer too small for an earlier, unwanted entry also ends it with TRYAGAIN, and the
       repeated lookup starts over at the first line. */
    while ((status = next_user(file, entry, buffer, size, error)) == NSS_STATUS_SUCCESS)
        if (name ? strcasecmp(entry->pw_name, name) == 0 : entry->pw_uid == uid)
            break;
    fclose(file);
    return status;
}

enum nss_status _nss_directory_getpwnam_r(const char *name, struct passwd *entry, char *buffer, size_t size,
                                          int *error) {
    return find_user(name, 0, entry, buffer, size, error);
}

enum nss_status _nss_directory_getpwuid_r(uid_t uid, struct passwd *entry, char *buffer, size_t size,
                                          int *error) {
    /* The null name selects the comparison by uid, so uid 0 is looked up like any other. */
    return find_user(NULL, uid, entry, buffer, size, error);
}

enum nss_status _nss_directory_setgrent(int stay_open) {
    (void)stay_open;
    pthread_mutex_lock(&lock);
    const enum nss_status status = open_cursor(&group_cursor, GROUPS);
    pthread_mutex_unlock(&lock);
    return status;
}

enum nss_status _nss_directory_endgrent(void) {
    pthread_mutex_lock(&lock);
    close_cursor(&group_cursor);
    pthread_mutex_unlock(&lock);
    return NSS_STATUS_SUCCESS;
}

enum nss_status _nss_directory_getgrent_r(struct group *entry, char *buffer, size_t size, int *error) {
    pthread_mutex_lock(&lock);
    enum nss_status status = group_cursor ? NSS_STATUS_SUCCESS : open_cursor(&group_cursor, GROUPS);
    if (status == NSS_STATUS_SUCCESS)
        status = next_group(group_cursor, entry, buffer, size, error);
    pthread_mutex_unlock(&lock);
    return status;
}

/* The group counterpart of find_user, with the same rule that a null name means a search by gid. */
static enum nss_status find_group(const char *name, gid_t gid, struct group *entry, char *buffer, size_t size,
                                  int *error) {
    FILE *file = fopen(GROUPS, "re");
    if (!file)
        return NSS_STATUS_UNAVAIL;
    enum nss_status status;
    while ((status = next_group(file, entry, buffer, size, error)) == NSS_STATUS_SUCCESS)
        if (name ? strcasecmp(entry->gr_name, name) == 0 : entry->gr_gid == gid)
            break;
    fclose(file);
    return status;
}

enum nss_status _nss_directory_getgrnam_r(const char *name, struct group *entry, char *buffer, size_t size,
                                          int *error) {
    return find_group(name, 0, entry, buffer, size, error);
}

enum nss_status _nss_directory_getgrgid_r(gid_t gid, struct group *entry, char *buffer, size_t size,
                                          int *error) {
    return find_group(NULL, gid, entry, buffer, size, error);
}
