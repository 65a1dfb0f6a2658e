#include <ostra/platform/cluster.h>

#include "platform/facts.h"

using namespace ostra::platform;

namespace {

int ask_pacemaker(const char *call, int service) {
    return HA_Is_Enabled() && service >= HA_SERVICE_SMB && service <= HA_SERVICE_NFS
               ? journal(call, {service})
               : -1;
}

} // namespace

int HA_Is_Enabled() { return flag_fact("Cluster", "Enable"); }

int HA_Start_Services_By_Pacemaker(int service) { return ask_pacemaker(__func__, service); }
int HA_Stop_Services_By_Pacemaker(int service) { return ask_pacemaker(__func__, service); }
int HA_Restart_Services_By_Pacemaker(int service) { return ask_pacemaker(__func__, service); }
int HA_Restart_ISCSI_By_Pacemaker() { return HA_Is_Enabled() ? journal(__func__) : -1; }
