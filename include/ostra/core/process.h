#pragma once

/*
 * Running programs without a shell.
 *
 * In an argument vector, an element that is exactly "|" joins two programs by a pipe, and one that is
 * exactly "&" ends the vector and detaches the command. A program that reads from such a pipe may not be a
 * shell or a script interpreter. Programs are looked up in PATH and inherit no descriptor above 2.
 *
 * The result is the last program's exit status: 128 plus the signal's number when it was killed, 1 when it
 * could not be executed or was refused, 0 when it is detached. -1 means an empty command or no process.
 * Output files are appended to; a NULL path, or one that cannot be opened, means /dev/null.
 * `log_path`, when given, is told why a command was not run.
 */

#include <ostra/decls.h>
#include <stdio.h>

OSTRA_BEGIN_DECLS

/** A negative descriptor means /dev/null. The "&" of `argv` is overwritten by NULL and its last "|" by "&".
 */
int zavo_execvp(int in_fd, int out_fd, int err_fd, const char *log_path, const char *argv[]);

/** The arguments after the program end with NULL. */
int zavo_exec(const char *out_path, const char *err_path, const char *log_path, const char *program, ...);
int zavo_exec_pipe(const char *out_path, const char *err_path, const char *program, ...);
int zavo_system(const char *program, ...);

/** Runs `argv` with `path` in place of its first element. */
int zavo_exec_v(const char *out_path, const char *err_path, const char *log_path, const char *path,
                const char *const argv[]);
/** The same with an input file, and with the caller's open(2) flags for the output files. */
int zavo_exec_v2(const char *in_path, const char *out_path, const char *err_path, const char *log_path,
                 int out_flags, int err_flags, const char *path, const char *const argv[]);

/**
 * Like popen: `mode` is "r", "w", or holds a "+" for both ways. The command runs detached.
 * Returns a stream for zavo_pclose, also when the program is missing, or NULL.
 */
FILE *zavo_popen(const char *mode, const char *program, ...);
FILE *zavo_popen_log(const char *mode, const char *err_path, const char *log_path, const char *program, ...);
/** zavo_popen in mode "r". */
FILE *zavo_popen_pipe(const char *program, ...);

/** Closes the stream without waiting for the command, and returns 256. -1 for any other stream. */
int zavo_pclose(FILE *stream);
int zavo_pclose_pipe(FILE *stream);

/** For __attribute__((cleanup)): release what the variable holds, and set it to -1 or NULL. */
void zavo_auto_close_fd(int *fd);
void zavo_auto_free_char(char **text);
void zavo_auto_close_file(FILE **stream);

OSTRA_END_DECLS
