#pragma once

#include "storage/store.h"

// The keys of the store that several of its areas read. Keys of records have no section of their own:
// place them with `in(lun_section(index))` and the like.

namespace ostra::iscsi::keys {

inline constexpr char portal[] = "iSCSIPortal";
inline constexpr char target_key_section[] = "TargetKey";
inline constexpr char lun_key_section[] = "LUNKey";
inline constexpr char initiator_key_section[] = "InitiatorKey";

constexpr Key service_enable = store_key(portal, "bServiceEnable");
constexpr Key service_port = store_key(portal, "servicePort");
constexpr Key multi_acl = store_key(portal, "bSupportMultiACL");
constexpr Key log_path = store_key(portal, "logPath");
constexpr Key log_switch = store_key(portal, "log");
constexpr Key log_flags = store_key(portal, "logFlags");
constexpr Key iqn_prefix = store_key(portal, "targetIQNPrefix");

// Bitmap tags, each of the section named beside it.
inline constexpr char target_bitmap[] = "targetBitmap";       // portal
inline constexpr char lun_bitmap[] = "LUNBitmap";             // portal
inline constexpr char initiator_bitmap[] = "initiatorBitmap"; // portal
inline constexpr char target_lun_bitmap[] = "targetLUNBitmap";
inline constexpr char target_lun_number_bitmap[] = "targetLUNNumBitmap";
inline constexpr char target_init_bitmap[] = "targetInitBitmap";
inline constexpr char lun_target_bitmap[] = "LUNTargetBitmap";
inline constexpr char lun_init_bitmap[] = "LUNInitBitmap";
inline constexpr char lun_fc_target_bitmap[] = "LUNFCtrgtBitmap";
inline constexpr char lun_fc_init_bitmap[] = "LUNFCinitBitmap";
inline constexpr char initiator_target_bitmap[] = "initiatorTargetBitmap";
inline constexpr char initiator_lun_bitmap[] = "initiatorLUNBitmap";
inline constexpr char initiator_lun_number_bitmap[] = "initiatorLUNNumBitmap";

// Of a LUN's section, and of the section of its mapping to a target.
constexpr Key lun_index = store_key("", "LUNIndex");
constexpr Key lun_number = store_key("", "LUNNumber");
constexpr Key lun_enable = store_key("", "LUNEnable");
constexpr Key lun_attached_target = store_key("", "LUNAttachedTarget");
constexpr Key lun_removing = store_key("", "bRemoving");
constexpr Key lun_thin = store_key("", "LUNThinAllocate");
constexpr Key lun_allocated = store_key("", "LUNAllocated");
constexpr Key lun_threshold = store_key("", "LUNThreshold");
constexpr Key target_index = store_key("", "targetIndex");
constexpr Key lun_serial = store_key("", "LUNSerialNum");
constexpr Key lun_naa = store_key("", "LUNNAA");
constexpr Key lun_naa_naming = store_key("", "NAANaming");

constexpr Key lun_status = store_key("", "LUNStatus");
constexpr Key lun_name = store_key("", "LUNName");
constexpr Key lun_path = store_key("", "LUNPath");
constexpr Key lun_meta_path = store_key("", "LUNMetaPath");
constexpr Key lun_import_path = store_key("", "LUNImportPath");
constexpr Key lun_import_folder = store_key("", "LUNImportFolder");
constexpr Key lun_import_name = store_key("", "LUNImportName");
constexpr Key lun_capacity = store_key("", "LUNCapacity");
constexpr Key lun_sector_size = store_key("", "LUNSectorSize");
constexpr Key lun_abort = store_key("", "LUNAbort");
constexpr Key lun_backup_status = store_key("", "LUNBackupStatus");
constexpr Key lun_backup_pid = store_key("", "LUNBackupPid");
constexpr Key lun_backup_job = store_key("", "LUNBackupJob");
constexpr Key lun_backup_snap_name = store_key("", "LUNBackupSnapName");
constexpr Key lun_fb_number = store_key("", "FBNumber");
constexpr Key lun_file_count = store_key("", "LUNFileCount");
constexpr Key lun_base_type = store_key("", "LUNBaseType");
constexpr Key lun_access_mode = store_key("", "accessMode");
constexpr Key data_digest = store_key("", "bTargetDataDigest");
constexpr Key header_digest = store_key("", "bTargetHeaderDigest");
constexpr Key volume_base = store_key("", "bEnableVolumeBase");
constexpr Key virtual_based = store_key("", "virtual_based");
constexpr Key expand_meta = store_key("", "LUNExpandMeta");
constexpr Key expand_capacity = store_key("", "LUNExpandCapacity");
constexpr Key expand_file_count = store_key("", "LUNExpandFileCount");

/// Allocations under way, one section per LUN ("LUN%dInfo") and the claims per volume.
inline constexpr char instant_alloc[] = "/tmp/instant_alloc.conf";
constexpr Key lun_progress{"", "LUNOPPercent", instant_alloc, Via::engine};

// Of a target's section.
constexpr Key target_name = store_key("", "targetName");
constexpr Key target_iqn = store_key("", "targetIQN");
constexpr Key target_alias = store_key("", "targetAlias");

// Of a target-initiator pair and of an access entry.
constexpr Key initiator_lun_number = store_key("", "initiatorLUNNumber");

// Of an initiator's section.
constexpr Key initiator_index = store_key("", "initiatorIndex");
constexpr Key initiator_iqn = store_key("", "initiatorIQN");
constexpr Key initiator_alias = store_key("", "initiatorAlias");

// Of the main configuration file, read through the engine or, for the older target, the platform.
constexpr Key company_info{"iSCSI", "Company Info", main_config, Via::engine};
constexpr Key uni_string{"iSCSI", "Uni String", main_config, Via::engine};

} // namespace ostra::iscsi::keys
