#pragma once

#include "netservices/record_lists.h"

#include <ostra/netservices/firewall.h>

// Where each firewall kind keeps its list.

namespace ostra::fw {

inline constexpr RecordListLayout vdmz_list = layout_of<FW_VDMZ>("/etc/config/fw_vdmz.conf");
inline constexpr RecordListLayout vserver_list = layout_of<FW_VSERVER>("/etc/config/fw_vserver.conf");
inline constexpr RecordListLayout rule_list = layout_of<FW_RULE>("/etc/config/fw_rule.conf");
inline constexpr RecordListLayout filter_list = layout_of<FW_FILTER>("/etc/config/fw_filter.conf");
inline constexpr RecordListLayout routing_table_list =
    layout_of<FW_ROUTING_TABLE>("/etc/config/fw_routing_table.conf");
inline constexpr RecordListLayout special_application_list =
    layout_of<FW_SPECIAL_APPLICATION>("/etc/config/fw_special_application.conf");
inline constexpr RecordListLayout default_special_application_list =
    layout_of<FW_SPECIAL_APPLICATION>("/etc/fw_special_application.conf.default");
inline constexpr RecordListLayout mapping_list = layout_of<FW_MAPPING>("/etc/config/fw_mapping.conf");
inline constexpr RecordListLayout string_filter_list =
    layout_of<FW_STRING_FILTER>("/etc/config/fw_string_filter.conf");

} // namespace ostra::fw
