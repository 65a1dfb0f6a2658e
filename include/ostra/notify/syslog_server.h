#pragma once

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** A filter of the syslog server: messages that match its rsyslog expression go to a log file of its own. */
typedef struct SYSLOG_SERVER_FILTER {
    char name[64]; /**< its section, "filter0" to "filter9" when made by Add_Syslog_Server_One_Filter */
    char log_file[1025];
    char expression[1025];
    int enable;
    int manual_edit;
    int use_global_log;
    struct SYSLOG_SERVER_FILTER *next;
} SYSLOG_SERVER_FILTER;

/** The settings of the syslog server, with its filters. */
typedef struct SYSLOG_SERVER_SETTING {
    int enable;
    int kernel_log;
    int tcp_enable;
    int tcp_port;
    int udp_enable;
    int udp_port;
    int log_file_size; /**< in MB */
    char log_file_path[1025];
    char log_file_share[259];
    unsigned int filter_count;
    int alert_mail;
    int alert_mail_severity;
    SYSLOG_SERVER_FILTER *filters;
} SYSLOG_SERVER_SETTING;

/** 1 when the unit serves as a syslog server, else 0. */
int Is_Syslog_Server_Enable(void);
/**
 * Starts (`on` non-zero) or stops the syslog server, then stores the switch. Returns the init script's raw
 * wait status, or -EIO when the switch could not be written.
 */
int Enable_Syslog_Server(int on);
/** Reload or restart the syslog server; the init script's raw wait status. */
int Syslog_Server_Reload(void);
int Syslog_Server_Restart(void);

/** The settings and filters, for Free_Syslog_Server_Setting; NULL when memory runs out. */
SYSLOG_SERVER_SETTING *Get_Syslog_Server_Setting(void);
/** Switches the server as Enable_Syslog_Server does, then stores the settings and filters; 0 or -EIO. */
int Set_Syslog_Server_Setting(const SYSLOG_SERVER_SETTING *setting);
void Free_Syslog_Server_Setting(SYSLOG_SERVER_SETTING *setting);
void Free_Syslog_Server_Filter(SYSLOG_SERVER_FILTER *list);

/** The stored filters, for Free_Syslog_Server_Filter, and their number; NULL and 0 without the file. */
SYSLOG_SERVER_FILTER *Read_Syslog_Server_Filter(unsigned int *count);
/** Stores a filter in the section of its name; 0, or -EIO (also for a name that is no section name). */
int Set_Syslog_Server_One_Filter(const SYSLOG_SERVER_FILTER *filter);
/** Stores a filter in the first free section of "filter0" to "filter9"; 0, or -EIO when none is free. */
int Add_Syslog_Server_One_Filter(const SYSLOG_SERVER_FILTER *filter);
/** Removes a filter's section; 0, or a negative errno value. */
int Remove_Syslog_Server_One_Filter(const char *name);

/**
 * Let rsyslogd check a configuration made from the settings and their enabled filters, or from one filter
 * (enabled or not) with the kernel log and both inputs on port 514. Nothing is started. Returns the raw wait
 * status of the check (0 when the configuration is valid), or 2 when the trial configuration cannot be
 * written, also for a filter name with ',', ';' or a blank, or a log file with ','.
 */
int Test_Syslog_Server_Setting(const SYSLOG_SERVER_SETTING *setting);
int Test_Syslog_Server_One_Filter(const SYSLOG_SERVER_FILTER *filter);

OSTRA_END_DECLS
