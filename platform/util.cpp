/*
 * Checks whether a path exists and copies out the external address, where an unknown address or an
 * unusable buffer gives -1.
 */
#include <ostra/platform/util.h>

#include "platform/facts.h"
#include "support/c_api.h"
#include "support/file.h"

int Is_File_Exist(const char *path) { return path && ostra::exists(path); }

int Get_External_IP(char *buffer, int size) {
    const std::string address = ostra::platform::fact("Identity", "External IP");
    if (!buffer || size < 1 || address.empty())
        return -1;
    ostra::copy_text(buffer, size, address);
    return 0;
}
