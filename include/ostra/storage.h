#pragma once

/* Block storage: the iSCSI target. */

#include <ostra/storage/iscsi_acl_commands.h>
#include <ostra/storage/iscsi_commands.h>
#include <ostra/storage/iscsi_initiators.h>
#include <ostra/storage/iscsi_legacy.h>
#include <ostra/storage/iscsi_legacy_service.h>
#include <ostra/storage/iscsi_live.h>
#include <ostra/storage/iscsi_log.h>
#include <ostra/storage/iscsi_lun_files.h>
#include <ostra/storage/iscsi_luns.h>
#include <ostra/storage/iscsi_names.h>
#include <ostra/storage/iscsi_portal.h>
#include <ostra/storage/iscsi_rebuild.h>
#include <ostra/storage/iscsi_store.h>
#include <ostra/storage/iscsi_targets.h>
#include <ostra/storage/kelvo.h>
#include <ostra/storage/snapshot_schedules.h>
