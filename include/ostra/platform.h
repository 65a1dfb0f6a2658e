#pragma once

/* The platform layer, libOstra_platform, on which the library stands. */

#include <ostra/platform/accounts.h>
#include <ostra/platform/address.h>
#include <ostra/platform/board.h>
#include <ostra/platform/cgi.h>
#include <ostra/platform/cloud.h>
#include <ostra/platform/cluster.h>
#include <ostra/platform/default_shares.h>
#include <ostra/platform/encoders.h>
#include <ostra/platform/hardware.h>
#include <ostra/platform/ini.h>
#include <ostra/platform/locks.h>
#include <ostra/platform/log.h>
#include <ostra/platform/log_engine.h>
#include <ostra/platform/packages.h>
#include <ostra/platform/quota.h>
#include <ostra/platform/random_text.h>
#include <ostra/platform/shares.h>
#include <ostra/platform/snapshots.h>
#include <ostra/platform/spool.h>
#include <ostra/platform/storage.h>
#include <ostra/platform/text.h>
#include <ostra/platform/thunderbolt.h>
#include <ostra/platform/util.h>
#include <ostra/platform/volumes.h>
