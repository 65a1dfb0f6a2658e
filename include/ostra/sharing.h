#pragma once

/* File-sharing and login services. */

#include <ostra/sharing/printer.h>
#include <ostra/sharing/recycle_bin.h>
#include <ostra/sharing/share_helpers.h>
#include <ostra/sharing/share_options.h>
#include <ostra/sharing/smb_domain.h>
#include <ostra/sharing/smb_features.h>
#include <ostra/sharing/smb_keys.h>
#include <ostra/sharing/smb_protocol.h>
#include <ostra/sharing/smb_service.h>
