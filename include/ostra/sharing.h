#pragma once

/* File-sharing and login services. */

#include <ostra/sharing/smb_service.h>
