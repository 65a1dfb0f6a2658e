#include <ostra/platform/identity.h>

#include "platform/facts.h"
#include "support/c_api.h"

using namespace ostra;

// The unit learns its public address from a service on the internet; here it is a fact of the unit.

int Get_External_IP(char *buffer, int size) {
    if (!buffer || size < 1)
        return -1;
    const std::string address = platform::fact("Network", "External IP");
    return !address.empty() && copy_whole_text(buffer, size, address) ? 0 : -1;
}
