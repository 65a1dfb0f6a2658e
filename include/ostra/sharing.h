#pragma once

/* File-sharing and login services. */

#include <ostra/sharing/afp.h>
#include <ostra/sharing/file_manager.h>
#include <ostra/sharing/ftp_conf.h>
#include <ostra/sharing/ftp_service.h>
#include <ostra/sharing/ftp_settings.h>
#include <ostra/sharing/mangle.h>
#include <ostra/sharing/nfs_exports.h>
#include <ostra/sharing/nfs_service.h>
#include <ostra/sharing/nfs_settings.h>
#include <ostra/sharing/printer.h>
#include <ostra/sharing/recycle_bin.h>
#include <ostra/sharing/remote_login.h>
#include <ostra/sharing/share_helpers.h>
#include <ostra/sharing/share_options.h>
#include <ostra/sharing/smb_domain.h>
#include <ostra/sharing/smb_features.h>
#include <ostra/sharing/smb_keys.h>
#include <ostra/sharing/smb_protocol.h>
#include <ostra/sharing/smb_service.h>
#include <ostra/sharing/ssh_keys.h>
#include <ostra/sharing/sshd_config.h>
#include <ostra/sharing/tftp.h>
#include <ostra/sharing/time_machine.h>
#include <ostra/sharing/web_conf.h>
#include <ostra/sharing/web_server.h>
#include <ostra/sharing/webdav.h>
