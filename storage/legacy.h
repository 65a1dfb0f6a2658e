#pragma once

#include <ostra/storage/iscsi_legacy.h>

// The older target model's settings, as the service that applies them reads them.

namespace ostra::iscsi {

/// How many of a target's LUN positions hold a LUN: its "LUNCount", but never more than its section lists
/// (older firmware kept only the first number while counting them all).
int listed_lun_count(int tid, const ISCSI_TARGET_INFO &target);

} // namespace ostra::iscsi
