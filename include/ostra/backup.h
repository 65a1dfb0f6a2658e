#pragma once

/* Backup and copy jobs. */

#include <ostra/backup/backup_jobs.h>
#include <ostra/backup/camera_import.h>
#include <ostra/backup/cloud_jobs.h>
#include <ostra/backup/config_mirror.h>
#include <ostra/backup/external_copy.h>
#include <ostra/backup/remote_backup.h>
#include <ostra/backup/replication.h>
#include <ostra/backup/restore_merge.h>
#include <ostra/backup/rsync_control.h>
#include <ostra/backup/rsync_jobs.h>
#include <ostra/backup/rsync_remote.h>
#include <ostra/backup/settings_archive.h>
#include <ostra/backup/usb_copy_engine.h>
#include <ostra/backup/usb_copy_notices.h>
#include <ostra/backup/usb_copy_older_run.h>
#include <ostra/backup/usb_copy_runs.h>
#include <ostra/backup/usb_copy_settings.h>
#include <ostra/backup/users_archive.h>
