#pragma once

/* Network interfaces. */

#include <ostra/network/bridge.h>
#include <ostra/network/group_state.h>
#include <ostra/network/groups.h>
#include <ostra/network/ipv6.h>
#include <ostra/network/proxy.h>
#include <ostra/network/thunderbolt.h>
