#pragma once

/* File-sharing and login services. */

#include <ostra/sharing/file_manager.h>
#include <ostra/sharing/ftp_conf.h>
#include <ostra/sharing/ftp_service.h>
#include <ostra/sharing/ftp_settings.h>
#include <ostra/sharing/smb_service.h>
#include <ostra/sharing/tftp.h>
#include <ostra/sharing/web_conf.h>
#include <ostra/sharing/web_server.h>
#include <ostra/sharing/webdav.h>
