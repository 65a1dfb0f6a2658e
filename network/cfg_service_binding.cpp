#include <ostra/network/groups.h>

#include "network/group.h"
#include "support/c_api.h"

#include <ostra/core/section_cache.h>

using namespace ostra;

const char *const g_servbind_protocol[SERVBIND_PROTOCOL_COUNT] = {
    "CIFS",   "NETATALK", "NFS",     "FTP",    "iSCSI", "TFTP",    "WEBMAN", "SSH",
    "TELNET", "SNMP",     "WEBPAGE", "iTUNES", "MySQL", "ZEESYNC", "RSYNC",
};

namespace {

constexpr char binding_file[] = "/etc/config/service_binding.conf";

struct Sections {
    SECT_NODE *list = nullptr;
    Sections() = default;
    ~Sections() { Free_Sect_Node(list); }
    Sections(const Sections &) = delete;
    Sections &operator=(const Sections &) = delete;

    std::optional<std::string_view> find(const char *section, const std::string &key) const {
        char *value = nullptr;
        if (Get_Conf_String_Pointer(list, section, key.c_str(), &value) < 0)
            return std::nullopt;
        return value;
    }
};

/// A bond answers where one of its members does, and where none of them has a say.
bool is_bound(const Sections &binding, const char *service, std::string_view members) {
    bool any_entry = false;
    for (const int member : net::member_numbers(members)) {
        const auto entry = binding.find(service, net::eth(member));
        if (entry && *entry == "yes")
            return true;
        any_entry = any_entry || entry.has_value();
    }
    return !any_entry;
}

} // namespace

const char *const *NIC_Get_SERVICE_BINDING_PROTOCOL_LIST() { return g_servbind_protocol; }

int NIC_Set_Service_Binding_Conf(const NIC_NETWORK_CONF *conf) {
    if (!conf)
        return -EINVAL;
    Sections binding;
    if (const int result = Read_Conf_File(binding_file, &binding.list); result < 0)
        return result;
    char *enabled = nullptr;
    if (const int result = Get_Conf_String_Pointer(binding.list, "Global", "Service Binding", &enabled);
        result < 0)
        return result;
    if (std::string_view{enabled} != "yes")
        return 0;
    for (int i = 0; i < conf->bond_count; ++i) {
        const NIC_BOND_CONF &bond = conf->bonds[i];
        const std::string dev = net::bond(bond.bond_id);
        for (const char *service : g_servbind_protocol) {
            const char *answer = is_bound(binding, service, field_text(bond.members)) ? "yes" : "no";
            if (const int result = Set_Conf_String_Value(binding.list, service, dev.c_str(), answer);
                result < 0)
                return result;
        }
    }
    return Update_Conf_File(binding_file, binding.list);
}
