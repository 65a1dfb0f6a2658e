#pragma once

/* Multimedia and add-on applications. */

#include <ostra/apps/antivirus.h>
#include <ostra/apps/app_switch.h>
#include <ostra/apps/daap.h>
#include <ostra/apps/database.h>
#include <ostra/apps/display.h>
#include <ostra/apps/dlna.h>
#include <ostra/apps/extra_tasks.h>
#include <ostra/apps/file_sync.h>
#include <ostra/apps/home_feature.h>
#include <ostra/apps/it_management.h>
#include <ostra/apps/media_analysis.h>
#include <ostra/apps/media_library.h>
#include <ostra/apps/media_servers.h>
#include <ostra/apps/package_jobs.h>
#include <ostra/apps/package_order.h>
#include <ostra/apps/package_services.h>
#include <ostra/apps/package_status.h>
#include <ostra/apps/playlist.h>
#include <ostra/apps/surveillance.h>
#include <ostra/apps/transcode.h>
