#include <ostra/platform/device_id.h>

#include "platform/facts.h"
#include "support/c_api.h"
#include "support/text.h"

#include <algorithm>

using namespace ostra;

namespace {

constexpr size_t longest_id = 12;
constexpr char plain_unit_id[] = "Q0000000000A";

} // namespace

// A unit has its id from the factory; here it is a fact, with only the letters and digits of it kept.
int Get_Device_SUID_Ex(char *buffer, int size, int kind) {
    if (!buffer || size < 1 || kind != 0)
        return -1;
    std::string id = platform::fact("Identity", "Device SUID", plain_unit_id);
    std::erase_if(id, [](char c) { return !is_letter_or_digit(c); });
    id.resize(std::min(id.size(), longest_id));
    return copy_whole_text(buffer, size, id) ? 0 : -1;
}
