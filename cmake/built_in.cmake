# The passwords, keys and domains that are built into the library. Set them with -D when configuring.
# Each becomes a constant of ostra::built_in, declared in the generated "built_in.h".

set(built_in_constants "")
macro(built_in name value description)
  string(TOUPPER OSTRA_${name} setting)
  set(${setting} "${value}" CACHE STRING "${description}")
  string(APPEND built_in_constants "inline constexpr char ${name}[] = R\"setting(${${setting}})setting\";\n")
endmacro()

built_in(download_host "download.ostra.example" "The server of the app catalogue")
built_in(download_mirror_host "download.cn.ostra.example" "Its regional mirror")
built_in(update_host "update.ostra.example" "The server of the firmware catalogues")
built_in(update_mirror_host "update.cn.ostra.example" "Its regional mirror")
built_in(update_domain "ostra.example" "The domain whose hosts may serve catalogues")
built_in(ups_read_community "mangro" "The SNMP read community of a UPS, until one is set")
built_in(ups_monitor_password "804719" "The UPS monitor's password, until one is set")
built_in(ups_write_community "kestuvo" "The SNMP write community of an APC UPS, until one is set")
built_in(skyrelay_domain_1 "skyrelay.example" "First domain of the cloud relay service")
built_in(skyrelay_domain_2 "skyrelay-cn.example" "Second domain of the cloud relay service")
built_in(skyrelay_domain_3 "skyrelay-dev.example" "Third domain of the cloud relay service")
built_in(skyrelay_domain_4 "skyrelay-alpha.example" "Fourth domain of the cloud relay service")
built_in(skyrelay_server_host "ddns.skyrelay.example" "The host of the cloud relay service's request endpoints, until one is set")
built_in(skyrelay_request_word "Vq7k" "The word that the unit and the cloud relay service put into request keys, until one is set")
built_in(sms_gateway_host "api.sms-gateway.example" "The host of the SMS gateway that a provider named Clickatell uses")
built_in(media_password "qorvu" "The password of the music server's clients and web pages, and of the database server, until one is set")
built_in(iscsi_naming_authority "2004-04.example.ostra" "The naming authority of iSCSI names, until one is set")
built_in(reset_password "000000000000" "The administrator's password after a reset when the MAC address cannot be read")
built_in(archive_key "GRLTOZMEBUKDH742" "The cipher key of the settings and users archives, until one is set")
built_in(connection_check_host "conncheck.skyrelay.example" "The cloud service's host that tells whether a port of the unit is open from the internet")

file(CONFIGURE OUTPUT generated/built_in.h CONTENT [[
#pragma once

namespace ostra::built_in {
@built_in_constants@}
]] @ONLY)
