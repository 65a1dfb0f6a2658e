#pragma once

#include "core/record.h"
#include "netservices/vpn_files.h"

#include <ostra/netservices/openvpn_server.h>
#include <ostra/netservices/pptp_server.h>
#include <span>

// The PPTP and OpenVPN settings records in "/etc/config/vpn.conf": the server's section and the client
// profiles' share one table, in which the server's fields come first, then those of both, then the clients'
// own.

namespace ostra::vpn {

constexpr Key vpn_key(ZString section, ZString name) { return Key{section, name, settings_file}; }
constexpr Switch vpn_switch(ZString section, ZString name, Default fallback) {
    return vpn_key(section, name).as_switch(fallback, OnWhen::boolean);
}

inline constexpr Switch pptp_enabled = vpn_switch("PPTP", "Enable", Default::off);
inline constexpr Text pptp_interface = vpn_key("PPTP", "interface").as_text("eth0");

inline constexpr Number pptp_index = vpn_key("PPTP", "Index").as_number(0);
/// A profile's connection state, kept in the PPTP and OpenVPN sections alike.
inline constexpr Number client_status = vpn_key("PPTP", "Status").as_number(0);
inline constexpr Text client_local_ip = vpn_key("PPTP", "LocalIP").as_text();
inline constexpr Number client_last_error = vpn_key("PPTP", "Last Error").as_number(0);

using PptpField = Field<PPTP_CONFIG>;
inline constexpr PptpField pptp_fields[] = {
    PptpField::text<&PPTP_CONFIG::Client_IP1>(vpn_key("PPTP", "Client IP 1").as_text("10.0.0.2")),
    PptpField::text<&PPTP_CONFIG::Client_IP2>(vpn_key("PPTP", "Client IP 2").as_text("10.0.0.254")),
    {&PPTP_CONFIG::Max_Client, vpn_key("PPTP", "Max Client").as_number(5)},
    {&PPTP_CONFIG::Broadcast, vpn_switch("PPTP", "Broadcast", Default::on)},
    {&PPTP_CONFIG::Enable_Manual_DNS, vpn_switch("PPTP", "Enable Mabual DNS", Default::off)},
    PptpField::text<&PPTP_CONFIG::Manual_DNS>(vpn_key("PPTP", "Mabual DNS").as_text("0.0.0.0")),
    PptpField::text<&PPTP_CONFIG::interface>(pptp_interface),
    {&PPTP_CONFIG::interface_lan, vpn_key("PPTP", "interface lan").as_number(0)},
    {&PPTP_CONFIG::Enable, pptp_enabled},
    {&PPTP_CONFIG::Authentication, vpn_key("PPTP", "Authentcation").as_number(2)},
    {&PPTP_CONFIG::Encryption, vpn_key("PPTP", "Encryption").as_number(2)},
    {&PPTP_CONFIG::Custom_Mask, vpn_switch("PPTP", "Custom Mask", Default::off)},
    {&PPTP_CONFIG::Mask, vpn_key("PPTP", "Mask").as_number(24)},
    {&PPTP_CONFIG::Status, client_status},
    {&PPTP_CONFIG::Index, pptp_index},
    {&PPTP_CONFIG::Gateway, vpn_key("PPTP", "Gateway").as_number(0)},
    {&PPTP_CONFIG::Allow_Connect, vpn_key("PPTP", "Allow Connect").as_number(0)},
    {&PPTP_CONFIG::Reconnect, vpn_key("PPTP", "Reconnect").as_number(0)},
    PptpField::text<&PPTP_CONFIG::Profile_File>(vpn_key("PPTP", "Profile File").as_text("pptp")),
    PptpField::text<&PPTP_CONFIG::Name>(vpn_key("PPTP", "Name").as_text()),
    PptpField::text<&PPTP_CONFIG::AccessCode>(vpn_key("PPTP", "AccessCode").as_text()),
    PptpField::text<&PPTP_CONFIG::Server_Address>(vpn_key("PPTP", "Server Address").as_text("127.0.0.1")),
    {&PPTP_CONFIG::Imported, vpn_key("PPTP", "Imported").as_number(0)},
    PptpField::text<&PPTP_CONFIG::Vendor>(vpn_key("PPTP", "Vendor").as_text()),
    PptpField::text<&PPTP_CONFIG::Real_Address>(vpn_key("PPTP", "Real Address").as_text()),
    {&PPTP_CONFIG::Last_Error, client_last_error},
    {&PPTP_CONFIG::Auth_User_Pass, vpn_switch("PPTP", "Auth User Pass", Default::on)},
    PptpField::text<&PPTP_CONFIG::LocalIP>(client_local_ip),
    PptpField::whole<&PPTP_CONFIG::Time_Stamp>(vpn_key("PPTP", "Time Stamp").as_text("0")),
    PptpField::text<&PPTP_CONFIG::VPN_GW>(vpn_key("PPTP", "VPN GW").as_text("0")),
};
inline constexpr std::span<const PptpField> pptp_table{pptp_fields};

/// The server reads its fields and those of both, and writes the masks too.
inline constexpr Fields<PPTP_CONFIG> pptp_server_read{pptp_table.subspan(0, 11)};
inline constexpr Fields<PPTP_CONFIG> pptp_server_write{pptp_table.subspan(0, 13)};
/// A client profile writes the fields of both and its own up to "Vendor"; it reads the hooks' fields too,
/// and the connected state only in a list of profiles.
inline constexpr Fields<PPTP_CONFIG> pptp_client_write{pptp_table.subspan(8, 16)};
inline constexpr Fields<PPTP_CONFIG> pptp_client_read{pptp_table.subspan(8, 19)};
inline constexpr Fields<PPTP_CONFIG> pptp_client_listed{pptp_table.subspan(8, 20)};
inline constexpr Fields<PPTP_CONFIG> pptp_client_connected{pptp_table.subspan(28, 2)};

inline constexpr Switch openvpn_enabled = vpn_switch("OPENVPN", "Enable", Default::off);
inline constexpr Text openvpn_interface = vpn_key("OPENVPN", "interface").as_text("eth0");

using OpenvpnField = Field<OPENVPN_CONFIG>;
inline constexpr OpenvpnField openvpn_server_fields[] = {
    {&OPENVPN_CONFIG::Debug, vpn_key("OPENVPN", "Debug").as_number(0)},
    {&OPENVPN_CONFIG::Enable, openvpn_enabled},
    OpenvpnField::text<&OPENVPN_CONFIG::Client_IP1>(vpn_key("OPENVPN", "Client IP 1").as_text("10.8.0.2")),
    OpenvpnField::text<&OPENVPN_CONFIG::Client_IP2>(vpn_key("OPENVPN", "Client IP 2").as_text("10.8.0.254")),
    OpenvpnField::text<&OPENVPN_CONFIG::Proto_Type>(vpn_key("OPENVPN", "VPN Proto Type").as_text("udp")),
    {&OPENVPN_CONFIG::Port, vpn_key("OPENVPN", "VPN Port").as_number(1194)},
    {&OPENVPN_CONFIG::Max_Client, vpn_key("OPENVPN", "Max Client").as_number(5)},
    {&OPENVPN_CONFIG::Encryption, vpn_key("OPENVPN", "Encryption").as_number(1)},
    {&OPENVPN_CONFIG::Redirect_Gateway, vpn_switch("OPENVPN", "Re-direct gateway", Default::on)},
    {&OPENVPN_CONFIG::Broadcast, vpn_switch("OPENVPN", "Broadcast support", Default::on)},
    {&OPENVPN_CONFIG::Compress, vpn_switch("OPENVPN", "Enable compressed VPN link", Default::on)},
    {&OPENVPN_CONFIG::Enable_Manual_DNS, vpn_switch("OPENVPN", "Enable Manual DNS", Default::off)},
    OpenvpnField::text<&OPENVPN_CONFIG::Manual_DNS>(vpn_key("OPENVPN", "Use Manual DNS").as_text("0.0.0.0")),
    OpenvpnField::text<&OPENVPN_CONFIG::interface>(openvpn_interface),
    {&OPENVPN_CONFIG::interface_lan, vpn_key("OPENVPN", "interface lan").as_number(0)},
    {&OPENVPN_CONFIG::Custom_Mask, vpn_switch("OPENVPN", "Custom Mask", Default::off)},
    {&OPENVPN_CONFIG::Mask, vpn_key("OPENVPN", "Mask").as_number(24)},
};
inline constexpr std::span<const OpenvpnField> openvpn_server_table{openvpn_server_fields};
/// The server reads its fields and "Debug", and writes all but "Debug".
inline constexpr Fields<OPENVPN_CONFIG> openvpn_server_read{openvpn_server_table.subspan(0, 15)};
inline constexpr Fields<OPENVPN_CONFIG> openvpn_server_write{openvpn_server_table.subspan(1, 16)};

// A profile's keys stand in its own section, "OPENVPN_CLIENT" and its number.
inline constexpr Switch openvpn_client_enabled = vpn_switch("OPENVPN_CLIENT", "Enable", Default::off);
inline constexpr Number openvpn_index = vpn_key("OPENVPN_CLIENT", "Index").as_number(0);
inline constexpr OpenvpnField openvpn_client_fields[] = {
    {&OPENVPN_CONFIG::Enable, openvpn_client_enabled},
    {&OPENVPN_CONFIG::Status, vpn_key("OPENVPN_CLIENT", "Status").as_number(0)},
    {&OPENVPN_CONFIG::Index, openvpn_index},
    {&OPENVPN_CONFIG::Gateway, vpn_key("OPENVPN_CLIENT", "Gateway").as_number(0)},
    {&OPENVPN_CONFIG::Allow_Connect, vpn_key("OPENVPN_CLIENT", "Allow Connect").as_number(0)},
    {&OPENVPN_CONFIG::Reconnect, vpn_key("OPENVPN_CLIENT", "Reconnect").as_number(0)},
    OpenvpnField::text<&OPENVPN_CONFIG::Profile_File>(
        vpn_key("OPENVPN_CLIENT", "Profile File").as_text("client.conf")),
    OpenvpnField::text<&OPENVPN_CONFIG::Server_Address>(
        vpn_key("OPENVPN_CLIENT", "Server Address").as_text("127.0.0.1")),
    {&OPENVPN_CONFIG::Encryption, vpn_key("OPENVPN_CLIENT", "Encryption").as_number(0)},
    OpenvpnField::text<&OPENVPN_CONFIG::Name>(vpn_key("OPENVPN_CLIENT", "Name").as_text()),
    OpenvpnField::text<&OPENVPN_CONFIG::AccessCode>(vpn_key("OPENVPN_CLIENT", "AccessCode").as_text()),
    {&OPENVPN_CONFIG::Custom_Mask, vpn_switch("OPENVPN_CLIENT", "Custom Mask", Default::off)},
    {&OPENVPN_CONFIG::Mask, vpn_key("OPENVPN_CLIENT", "Mask").as_number(24)},
    {&OPENVPN_CONFIG::Imported, vpn_key("OPENVPN_CLIENT", "Imported").as_number(0)},
    OpenvpnField::text<&OPENVPN_CONFIG::Vendor>(vpn_key("OPENVPN_CLIENT", "Vendor").as_text()),
    OpenvpnField::text<&OPENVPN_CONFIG::Proto_Type>(
        vpn_key("OPENVPN_CLIENT", "VPN Proto Type").as_text("udp")),
    {&OPENVPN_CONFIG::Port, vpn_key("OPENVPN_CLIENT", "VPN Port").as_number(1194)},
    {&OPENVPN_CONFIG::Compress, vpn_key("OPENVPN_CLIENT", "Compress").as_number(1)},
    {&OPENVPN_CONFIG::Redirect_Gateway, vpn_key("OPENVPN_CLIENT", "Re-direct gateway").as_number(0)},
    {&OPENVPN_CONFIG::Auth_User_Pass, vpn_switch("OPENVPN_CLIENT", "Auth User Pass", Default::on)},
    OpenvpnField::text<&OPENVPN_CONFIG::External_Config>(
        vpn_key("OPENVPN_CLIENT", "External Config").as_text()),
    {&OPENVPN_CONFIG::Debug, vpn_key("OPENVPN_CLIENT", "Debug").as_number(0)},
    OpenvpnField::text<&OPENVPN_CONFIG::Real_Address>(vpn_key("OPENVPN_CLIENT", "Real Address").as_text()),
    {&OPENVPN_CONFIG::Last_Error, vpn_key("OPENVPN_CLIENT", "Last Error").as_number(0)},
    OpenvpnField::text<&OPENVPN_CONFIG::LocalIP>(vpn_key("OPENVPN_CLIENT", "LocalIP").as_text()),
    OpenvpnField::whole<&OPENVPN_CONFIG::Time_Stamp>(vpn_key("OPENVPN_CLIENT", "Time Stamp").as_text("0")),
    OpenvpnField::text<&OPENVPN_CONFIG::VPN_GW>(vpn_key("OPENVPN_CLIENT", "VPN GW").as_text("0")),
};
inline constexpr std::span<const OpenvpnField> openvpn_client_table{openvpn_client_fields};
inline constexpr Fields<OPENVPN_CONFIG> openvpn_client_write{openvpn_client_table.subspan(0, 22)};
inline constexpr Fields<OPENVPN_CONFIG> openvpn_client_read{openvpn_client_table.subspan(0, 24)};
inline constexpr Fields<OPENVPN_CONFIG> openvpn_client_listed{openvpn_client_table.subspan(0, 25)};
inline constexpr Fields<OPENVPN_CONFIG> openvpn_client_connected{openvpn_client_table.subspan(25, 2)};

/// The section of a client profile.
std::string pptp_profile(int n);
std::string openvpn_profile(int n);

} // namespace ostra::vpn
