#pragma once

/* What the unit's processors, memory and processes are doing, sampled at most every three seconds. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

enum {
    SYS_RESOURCE_PROC = 1,
    SYS_RESOURCE_CPU = 2,
    SYS_RESOURCE_MEM = 4,
    SYS_RESOURCE_MAX_CPU_ROWS = 65,
    PROC_NAME_SIZE = 80,
};

/** The counters of one processor row of the kernel; row 0 also holds what the process pass adds. */
typedef struct CPU_STAT_SAMPLE {
    unsigned long long user, nice, system, idle, iowait, irq, softirq, steal;
    double proc_user_sum;   /**< the processes' user time deltas (row 0) */
    double proc_system_sum; /**< the processes' system time deltas (row 0) */
    double load_avg[3];     /**< row 0 */
    int running;            /**< processes found running (row 0) */
} CPU_STAT_SAMPLE;

/** One process as the kernel reports it. */
typedef struct PROC_STAT_SAMPLE {
    unsigned int uid;
    int pid;
    char comm[PROC_NAME_SIZE];
    char state;
    int ppid, pgrp, session, tty_nr, tpgid;
    unsigned int flags;
    unsigned long minflt, cminflt, majflt, cmajflt, utime, stime;
    long cutime, cstime, priority, nice, num_threads, itrealvalue;
    unsigned long long starttime;
    unsigned long vsize;
    long rss;
    unsigned long rsslim;
} PROC_STAT_SAMPLE;

/** Memory figures of the kernel, in KiB. */
typedef struct MEM_STAT_SAMPLE {
    unsigned long long mem_total, mem_free, buffers, cached, swap_total, swap_free, sreclaimable, shmem;
} MEM_STAT_SAMPLE;

/** One processor row in percent of the interval; row 0 also holds the load. */
typedef struct CPU_RESOURCE_INFO {
    double user, nice, system, idle, iowait, irq, softirq, steal, busy, other;
    double load_avg[3];
    int running;
} CPU_RESOURCE_INFO;

/** One process. */
typedef struct PROC_RESOURCE_INFO {
    int pid;
    char user[PROC_NAME_SIZE];
    char state;
    double cpu;       /**< percent */
    unsigned int mem; /**< KiB */
    char mem_text[16];
    unsigned long long cpu_time; /**< seconds */
    unsigned long long tx_bytes, rx_bytes;
    char label[PROC_NAME_SIZE]; /**< the app that the process belongs to */
    char comm[PROC_NAME_SIZE];
} PROC_RESOURCE_INFO;

/** The memory figures in the order that Cal_Mem_Info and Write_Mem_Info use. */
enum {
    MEM_TOTAL,
    MEM_USED,
    MEM_BUFFERS,
    MEM_CACHED,
    MEM_FREE,
    MEM_AVAILABLE,
    MEM_SWAP_TOTAL,
    MEM_SWAP_USED,
    MEM_SWAP_FREE,
    MEM_FIGURES,
};

typedef struct SYS_RESOURCE_INFO {
    int cpu_count; /**< rows: all processors together, then each */
    int socket_count;
    int physical_id[SYS_RESOURCE_MAX_CPU_ROWS]; /**< row 0 holds -1 */
    int core_id[SYS_RESOURCE_MAX_CPU_ROWS];
    double busy[SYS_RESOURCE_MAX_CPU_ROWS];
    CPU_RESOURCE_INFO *cpu;
    unsigned int mem[MEM_FIGURES]; /**< KiB */
    unsigned int proc_count;
    PROC_RESOURCE_INFO *proc;
} SYS_RESOURCE_INFO;

/** A process that belongs to an app without saying so. */
typedef struct UNCLASSED_PROC {
    char name[PROC_NAME_SIZE];
    char label[PROC_NAME_SIZE];
} UNCLASSED_PROC;

extern const UNCLASSED_PROC g_unclassed_proc_tbl[4];

/**
 * Fills `info` with the parts of the latest snapshot that `wanted` names, taking a new one when it is three
 * seconds old. Returns 0, or -1 when there is no snapshot or a wanted part is missing from it. The record's
 * arrays go back with Free_System_Resource.
 */
int Get_System_Resource(SYS_RESOURCE_INFO *info, unsigned wanted);
void Free_System_Resource(SYS_RESOURCE_INFO *info);

/**
 * Takes a new snapshot unless the last is fresh or another process is taking one; 0 then. Failures: -1 and
 * -2 the first and second sample, -3 the figures, -4 writing, -5 the lock, -6 putting it in place.
 */
int Generate_System_Resource_File(void);

/* The samples; each returns 0, or -1. The arrays are the caller's to free. */
int Get_CPU_Data(CPU_STAT_SAMPLE **rows, int *count);
int Get_Mem_Data(MEM_STAT_SAMPLE *sample);
int Get_Proc_Data(PROC_STAT_SAMPLE **rows, int *count);

/** The nine memory figures; 0, or -1 for a NULL argument or no memory at all. */
int Cal_Mem_Info(const MEM_STAT_SAMPLE *sample, unsigned int figures[9]);
/**
 * The processes of the second sample with their share of the interval. It adds the processes' times and the
 * running count to row 0 of `cur_cpu`. Returns 0 with an array for the caller to free, or -1 for a NULL
 * argument or an empty list.
 */
int Cal_Proc_Info(const CPU_STAT_SAMPLE *prev_cpu, CPU_STAT_SAMPLE *cur_cpu, const PROC_STAT_SAMPLE *prev,
                  int prev_count, const PROC_STAT_SAMPLE *cur, int cur_count, PROC_RESOURCE_INFO **out,
                  int *out_count);
/** The processor rows in percent; 0 with an array of `count` for the caller to free, or -1. */
int Cal_CPU_Info(const CPU_STAT_SAMPLE *prev, const CPU_STAT_SAMPLE *cur, int count, CPU_RESOURCE_INFO **out);

/* The lines of a snapshot; 0, or -1 for a bad descriptor, no rows or a failed write. */
int Write_CPU_Info(int fd, const CPU_RESOURCE_INFO *rows, int count);
int Write_Mem_Info(int fd, const unsigned int figures[9]);
int Write_Proc_Info(int fd, const PROC_RESOURCE_INFO *rows, int count);

/** The processor use that top reports; 0 when it cannot be run. */
double Get_CPU_Usage(void);
/** The MiB of the first line of the kernel's memory figures that holds `key`; 0 when none does. */
float Get_Mem_Info(const char *key);
/** Seconds since the unit started; 0 when unknown. */
unsigned long Get_System_Uptime(void);

OSTRA_END_DECLS
