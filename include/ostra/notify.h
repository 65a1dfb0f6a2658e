#pragma once

/* Notification and logging. */

#include <ostra/notify/alert_mail.h>
#include <ostra/notify/conn_log.h>
#include <ostra/notify/event_log.h>
#include <ostra/notify/mail_log.h>
#include <ostra/notify/push.h>
#include <ostra/notify/sms.h>
#include <ostra/notify/smtp.h>
#include <ostra/notify/snmp.h>
#include <ostra/notify/storage_events.h>
#include <ostra/notify/syslog_server.h>
#include <ostra/notify/update_notice.h>
