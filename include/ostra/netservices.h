#pragma once

/* Network services and remote access. */

#include <ostra/netservices/firewall.h>
