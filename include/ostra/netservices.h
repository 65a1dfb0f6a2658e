#pragma once

/* Network services and remote access. */

#include <ostra/netservices/advertising.h>
#include <ostra/netservices/cloud_ddns.h>
#include <ostra/netservices/cloud_mail.h>
#include <ostra/netservices/cloud_users.h>
#include <ostra/netservices/ddns.h>
#include <ostra/netservices/dhcp_server.h>
#include <ostra/netservices/discover.h>
#include <ostra/netservices/firewall.h>
#include <ostra/netservices/ip_filter.h>
#include <ostra/netservices/openvpn_server.h>
#include <ostra/netservices/port_mapping.h>
#include <ostra/netservices/port_services.h>
#include <ostra/netservices/pptp_client_peers.h>
#include <ostra/netservices/pptp_server.h>
#include <ostra/netservices/vpn_clients.h>
#include <ostra/netservices/vpn_options.h>
#include <ostra/netservices/vpn_users.h>
