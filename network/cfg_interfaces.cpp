#include <ostra/network/interfaces.h>

#include "network/nic.h"

static_assert(sizeof(NIC_INFO) == 124);
static_assert(sizeof(NIC_TCPIP) == 151);
