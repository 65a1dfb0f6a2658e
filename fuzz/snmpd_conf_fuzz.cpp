#include "fuzz/fuzz.h"

#include <ostra/notify/snmp.h>
#include <string>

// Whatever the agent's file holds, setting the contact, location and community makes them read back as set,
// in one line each, and leaves every other directive as it was.

namespace {

constexpr char snmpd_conf[] = "/etc/config/snmpd.conf";
constexpr char keys[][12] = {"syscontact", "syslocation", "rocommunity"};

bool is_set_by_us(const std::string &line) {
    const std::string word = line.substr(0, line.find(' '));
    for (const char *key : keys)
        if (word == key)
            return true;
    return word.empty();
}

std::string others(const std::string &text) {
    std::string kept;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        if (!is_set_by_us(line))
            kept += line + '\n';
        start = end + 1;
    }
    return kept;
}

} // namespace

void fuzz(FuzzedDataProvider &input) {
    const std::string community = next_text(input), contact = next_text(input), location = next_text(input);
    const std::string before = input.ConsumeRemainingBytesAsString();
    rig::put(snmpd_conf, before);
    const int result = Set_SNMP_Conf(community.c_str(), contact.c_str(), location.c_str());
    const std::string after = rig::content(snmpd_conf);
    const bool sound = community.find_first_of(" \t\"\\\r\n") == std::string::npos &&
                       contact.find_first_of("\r\n") == std::string::npos &&
                       location.find_first_of("\r\n") == std::string::npos;
    CHECK((result == 0) == sound);
    if (!sound) {
        CHECK(after == before);
        return;
    }
    char read_community[128], read_contact[128], read_location[128];
    CHECK(Get_SNMP_Conf(read_community, read_contact, read_location) == 0);
    CHECK(read_community == community.substr(0, 127));
    CHECK(read_contact == contact.substr(0, 127));
    CHECK(read_location == location.substr(0, 127));
    CHECK(others(after) == others(before));
}
