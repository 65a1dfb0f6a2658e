#pragma once

#include "core/record_list.h"

#include <ostra/netservices/firewall.h>

// Where each firewall kind keeps its list; the link slot is a record's last 8 bytes.

namespace ostra::fw {

template <typename Record>
constexpr RecordListLayout firewall_list(const char *path) {
    static_assert(offsetof(Record, next) + record_list_link_size == sizeof(Record));
    return layout_of<Record>(path);
}

inline constexpr RecordListLayout vdmz_list = firewall_list<FW_VDMZ>("/etc/config/fw_vdmz.conf");
inline constexpr RecordListLayout vserver_list = firewall_list<FW_VSERVER>("/etc/config/fw_vserver.conf");
inline constexpr RecordListLayout rule_list = firewall_list<FW_RULE>("/etc/config/fw_rule.conf");
inline constexpr RecordListLayout filter_list = firewall_list<FW_FILTER>("/etc/config/fw_filter.conf");
inline constexpr RecordListLayout routing_table_list =
    firewall_list<FW_ROUTING_TABLE>("/etc/config/fw_routing_table.conf");
inline constexpr RecordListLayout special_application_list =
    firewall_list<FW_SPECIAL_APPLICATION>("/etc/config/fw_special_application.conf");
inline constexpr RecordListLayout default_special_application_list =
    firewall_list<FW_SPECIAL_APPLICATION>("/etc/fw_special_application.conf.default");
inline constexpr RecordListLayout mapping_list = firewall_list<FW_MAPPING>("/etc/config/fw_mapping.conf");
inline constexpr RecordListLayout string_filter_list =
    firewall_list<FW_STRING_FILTER>("/etc/config/fw_string_filter.conf");

/// 0, or -1 with the old file kept.
template <typename Record>
int write_list(const RecordListLayout &layout, const Record *list) {
    return write_chain(layout, list) ? 0 : -1;
}

} // namespace ostra::fw
