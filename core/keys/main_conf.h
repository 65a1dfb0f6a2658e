#pragma once

#include "core/setting.h"

// Keys of the main configuration file that more than one area reads. Each site builds its setting from the
// key, with its own default and rule: the same key is read differently in different places.
//
//     constexpr Number interface_count = keys::interface_number.as_number(0);

namespace ostra::keys {

// [Network]
inline constexpr Key interface_number{"Network", "Interface Number"};
inline constexpr Key bonding_support{"Network", "BONDING Support"};
/// The code of how the ports are grouped into bonds.
inline constexpr Key bonding_nics{"Network", "BONDING NICs"};
/// The bond sections that may exist.
inline constexpr Key bonding_number{"Network", "Bonding Number"};
inline constexpr Key default_gw_device{"Network", "Default GW Device"};
inline constexpr Key dns_type{"Network", "DNS type"};
inline constexpr Key dns_servers[] = {{"Network", "Domain Name Server 1"},
                                      {"Network", "Domain Name Server 2"},
                                      {"Network", "Domain Name Server 3"}};
inline constexpr Key fixed_gw_1{"Network", "fixed_default_gw_1"};
inline constexpr Key fixed_gw_2{"Network", "fixed_default_gw_2"};
/// The device of the WAN slot.
inline constexpr Key wan_slot{"Network", "Wan"};
/// The device of a slot, "Interface1" to "Interface4": `keys::interface_slot.named(name)`.
inline constexpr Key interface_slot{"Network", "Interface"};

// [Network Group]
inline constexpr char group_section[] = "Network Group";
inline constexpr Key group_count{group_section, "Group Count"};
inline constexpr Key lan_count{group_section, "LAN Count"};
inline constexpr Key bond_count{group_section, "Bond Count"};
/// The device of group n: `keys::group_device.named(fmt::format("Group {}", n))`.
inline constexpr Key group_device{group_section, "Group"};

// [WLAN]
inline constexpr Key wlan_enable{"WLAN", "Enable"};

// A device's own section, [eth0] and the like: `keys::configure.in(device)`.
inline constexpr Key configure{"", "Configure"};
inline constexpr Key usage{"", "Usage"};
inline constexpr Key use_dhcp{"", "Use DHCP"};
inline constexpr Key ip_address{"", "IP Address"};
inline constexpr Key subnet_mask{"", "Subnet Mask"};
inline constexpr Key gateway{"", "Gateway"};
inline constexpr Key broadcast{"", "Broadcast"};
inline constexpr Key mac_address{"", "MAC Address"};
/// The address that the interface had when the unit last looked.
inline constexpr Key mac2_address{"", "MAC2 Address"};
inline constexpr Key mtu{"", "MTU"};
inline constexpr Key speed{"", "Speed"};
inline constexpr Key vlan_enable{"", "vlan_enable"};
inline constexpr Key vlan_id{"", "vlan_id"};
inline constexpr Key bonding_mode{"", "Bonding Mode"};
inline constexpr Key bonding_index{"", "Bonding Index"};
inline constexpr Key bonding_member{"", "Bonding Member"};
inline constexpr Key hash_policy{"", "Hash Policy"};
inline constexpr Key enable_autoconf{"", "Enable Autoconf"};
inline constexpr Key use_dhcpv6{"", "Use DHCPV6"};
inline constexpr Key ipv6_address{"", "IPV6 Address"};
inline constexpr Key ipv6_gateway{"", "IPV6 Gateway"};
inline constexpr Key use_radvd{"", "Use RADVD"};
inline constexpr Key ra_prefix{"", "RA_PREFIX"};
/// The bonding type of a member of the fixed-slot layout.
inline constexpr Key bonding{"", "Bonding"};

// [System]
inline constexpr Key code_page{"System", "Code Page"};
inline constexpr Key daylight_saving{"System", "Enable Daylight Saving Time"};
inline constexpr Key max_ssl_protocol{"System", "MaxSSLProtocol"};
/// "TRUE" when the rsync server may be used; the full reset turns it off with the home feature.
inline constexpr Key rsync_support{"System", "Rsync Support"};
inline constexpr Key server_name{"System", "Server Name"};
inline constexpr Key server_comment{"System", "Server Comment"};
/// The firmware version as the unit stores it (the factory file holds its own).
inline constexpr Key system_version{"System", "Version"};
inline constexpr Key web_access_port{"System", "Web Access Port"};

// [ZWEB], the user web server
inline constexpr Key zweb_enable{"ZWEB", "Enable"};
inline constexpr Key zweb_port{"ZWEB", "Port"};
inline constexpr Key zweb_ssl_port{"ZWEB", "SSL_Port"};
inline constexpr Key zweb_webdav{"ZWEB", "Enable_WebDAV"};
inline constexpr Key zweb_user_permission{"ZWEB", "Enable_User_Permission"};

// [Appletalk]
inline constexpr Key afp_use_splice{"Appletalk", "use splice"};

// [FTP]
inline constexpr Key ftp_port{"FTP", "Port"};

// [Samba]
inline constexpr Key samba_enable{"Samba", "Enable"};
inline constexpr Key ou_filter{"Samba", "OU filter"};

// The ports of the services, which the port-conflict check reads besides each service.
inline constexpr Key ssh_port{"LOGIN", "SSH Port"};
inline constexpr Key telnet_port{"LOGIN", "TELNET Port"};
inline constexpr Key mysql_port{"MySQL", "Port"};
inline constexpr Key webfs_port{"WebFS", "Port"};
inline constexpr Key webfs_ssl_port{"WebFS", "SSL_Port"};
inline constexpr Key tftp_port{"TFTP Server", "PORT"};
inline constexpr Key nfs_ports[] = {{"NFS", "RQUOTAD_Port"},
                                    {"NFS", "NLM_TCP_Port"},
                                    {"NFS", "NLM_UDP_Port"},
                                    {"NFS", "MOUNTD_Port"},
                                    {"NFS", "STATD_Port"}};

// [PPPOE]
/// Whether the unit has the dial-up link, which the disk mirror also asks.
inline constexpr Key pppoe_support{"PPPOE", "Support"};

// [DHCP Server]
inline constexpr Key dhcp_server_enable{"DHCP Server", "Enable"};
/// The name servers that the DHCP server hands out.
inline constexpr Key dhcp_dns_servers[] = {{"DHCP Server", "Domain Name Server 1"},
                                           {"DHCP Server", "Domain Name Server 2"}};

// [Network], the name servers
inline constexpr Key dns_server{"Network", "DNS"};
inline constexpr Key wins_ip{"Network", "WINS IP"};
inline constexpr Key wins_support{"Network", "WINS Support"};

// [Alert]
inline constexpr Key alert_sender{"Alert", "Sender"};
inline constexpr Key alert_smtp_authentication{"Alert", "SMTP Authentication"};

// [LDAP]
inline constexpr Key ldap_enable{"LDAP", "Enable"};
inline constexpr Key ldap_host{"LDAP", "host"};
inline constexpr Key ldap_root_bind_dn{"LDAP", "rootbindn"};
inline constexpr Key ldap_user_base{"LDAP", "nss_base_passwd"};
inline constexpr Key ldap_group_base{"LDAP", "nss_base_group"};

// [Stunnel]
inline constexpr Key stunnel_port{"Stunnel", "Port"};

// [Misc]; the profile calls find it in any letter case, and each key keeps the spelling it was first written
// with, for a file that has no such section yet.
inline constexpr Key configured{"Misc", "Configured"};
inline constexpr Key panel_setting_control{"Misc", "LCD Panel Setting Control"};
inline constexpr Key reset_password_switch{"Misc", "Reset Password Switch"};
inline constexpr Key buzzer_warning{"MISC", "Buzzer Warning Enable"};
inline constexpr Key stop_network_services{"MISC", "Stop Network Services"};
inline constexpr Key standby_timeout{"MISC", "Disk StandBy Timeout"};

} // namespace ostra::keys
