#include <ostra/platform/identity.h>

#include "platform/facts.h"
#include "support/c_api.h"
#include "support/text.h"

#include <algorithm>

using namespace ostra;

namespace {

constexpr size_t longest_id = 12;
constexpr char plain_unit_id[] = "Q0000000000A";

} // namespace

// The unit learns its public address from a service on the internet; here it is a fact of the unit.
int Get_External_IP(char *buffer, int size) {
    if (!buffer || size < 1)
        return -1;
    const std::string address = platform::fact("Network", "External IP");
    return !address.empty() && copy_whole_text(buffer, size, address) ? 0 : -1;
}

// A unit has its id from the factory; here it is a fact, with only the letters and digits of it kept.
int Get_Device_SUID_Ex(char *buffer, int size, int kind) {
    if (!buffer || size < 1 || kind != 0)
        return -1;
    std::string id = platform::fact("Identity", "Device SUID", plain_unit_id);
    std::erase_if(id, [](char c) { return !is_letter_or_digit(c); });
    id.resize(std::min(id.size(), longest_id));
    return copy_whole_text(buffer, size, id) ? 0 : -1;
}
