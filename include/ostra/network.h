#pragma once

/* Network interfaces. */

#include <ostra/network/bonding.h>
#include <ostra/network/bridge.h>
#include <ostra/network/dial_up.h>
#include <ostra/network/group_state.h>
#include <ostra/network/groups.h>
#include <ostra/network/hardware_address.h>
#include <ostra/network/interfaces.h>
#include <ostra/network/ipv6.h>
#include <ostra/network/legacy.h>
#include <ostra/network/link_state.h>
#include <ostra/network/name_servers.h>
#include <ostra/network/net_links.h>
#include <ostra/network/network_reset.h>
#include <ostra/network/port_check.h>
#include <ostra/network/proxy.h>
#include <ostra/network/thunderbolt.h>
