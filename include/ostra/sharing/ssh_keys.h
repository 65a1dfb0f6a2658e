#pragma once

/*
 * The SSH public keys of each user: records in ~/.ssh/.authorized_keys.conf under their MD5 fingerprint,
 * from which ~/.ssh/authorized_keys is rebuilt after every change. The result-name buffer is process-wide.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

typedef enum SSH_RESULT {
    SSH_RESULT_OK = 0,
    SSH_RESULT_FAIL = -1,
    SSH_RESULT_USER_DIR_NOT_EXISTS = -2,
    SSH_RESULT_KEY_EXISTED = -3,
    SSH_RESULT_GET_FINGERPRINT_FAILED = -4,
    SSH_RESULT_INVALID_PUB_KEY = -5,
    SSH_RESULT_KEY_OVER_LIMIT = -6,
    SSH_RESULT_KEY_WRITE_FAILED = -7,
    SSH_RESULT_KEY_NOT_EXISTS = -8
} SSH_RESULT;

typedef struct SSHD_USER_KEY {
    char id[2050];
    char user[33];
    char title[2050];
    char key[2050];
    char fingerprint[2050];
    int enable;
    int create_time;
} SSHD_USER_KEY;

/** The user's .ssh folder into `out`, made when missing; 1, or 0 when it cannot be had safely. */
int get_user_ssh_dir(const char *user, char *out, int size);
/** Gives `path` to the user and the group when both exist. */
void chown_user_admins(const char *path, const char *user, const char *group);
/** Cuts trailing white space in place and returns the first character that is not white space. */
char *trim_blank(char *text);
/** The name of a result code, or "" for another number; the next call overwrites the text. */
const char *ssh_result_string(int code);

/**
 * Puts the key's MD5 fingerprint ("aa:bb:...") into `out` (at most `len` bytes); cuts the key's trailing
 * white space in place. 0, -1 for NULL, or -EIO for a DSA key or a text that is not one public key.
 */
int Sshd_Get_Fingerprint(char *key, char *out, int len);
/** 0 for a usable key, else as Sshd_Get_Fingerprint; the first argument is ignored. */
int Verify_Sshd_User_Key(const char *unused, const char *key);

/** Hands over the user's keys in file order, in an array that the caller frees; 0, -ENOENT or -1. */
int List_Sshd_Keys(const char *user, SSHD_USER_KEY **keys, int *count);
/** Copy the key with that id, or that key text, to `out`; 0 or -1. `id` and `key` lose trailing blanks. */
int Get_Sshd_User_Key(const char *user, char *id, SSHD_USER_KEY *out);
int Get_Sshd_User_Key_By_Key(const char *user, char *key, SSHD_USER_KEY *out);
/** Rebuilds authorized_keys from the enabled keys; 0, -ENOENT, or -1 when it cannot be written. */
int Apply_Sshd_Key_File(const char *user);
/**
 * Registers a key. Returns 0; -ENOENT without a key folder, -EIO for a key that is not usable, -ENXIO when
 * the user has as many keys as allowed, -ESRCH for a key that is there already, -E2BIG when authorized_keys
 * cannot be rebuilt, or -1 for NULL or a record file that cannot be written.
 */
int Add_Sshd_User_Key(const char *user, const char *title, const char *key, int enable);
/** Forgets a key; 0, -ENOENT, -1 or -E2BIG. */
int Remove_Sshd_User_Key(const char *user, const char *id);
/** Switch a key on or off, or retitle it; 0, -ENOENT, -ENOEXEC, -1 or -E2BIG. */
int Enable_Sshd_User_Key(const char *user, const char *id, int enable);
int Update_Sshd_User_Key_title(const char *user, const char *id, const char *title);
/** The most keys that a user may have: 100. */
int Get_Sshd_User_Key_Limit(void);

OSTRA_END_DECLS
