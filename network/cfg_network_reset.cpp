#include <ostra/network/network_reset.h>

#include "core/keys/main_conf.h"
#include "core/service.h"
#include "network/group.h"
#include "network/nic.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"

#include <algorithm>
#include <ostra/network/groups.h>
#include <ostra/network/ipv6.h>
#include <ostra/sharing/web_server.h>
#include <ostra/system/web_access.h>
#include <unistd.h>

using namespace ostra;
using namespace ostra::net;

namespace {

constexpr char netmgr[] = "/mnt/ext/opt/netmgr/netmgr.sh";

constexpr Text reset_interface_number = keys::interface_number.as_text("2");
constexpr Text name_server_mode = keys::dns_type.as_text();
constexpr Switch dhcp_server = keys::dhcp_server_enable.as_switch(Default::off, OnWhen::is_true);
constexpr Number web_server_port = keys::zweb_port.as_number(80);
constexpr Number web_server_enabled = keys::zweb_enable.as_number(0);
constexpr Text configured = keys::configure.as_text();

constexpr int factory_web_port = 8080;
constexpr int factory_web_server_port = 80;
constexpr int lan_access = 2;
constexpr int mtu = 1500;

/// The slots that a reset gives back their factory addressing, by the first digit of the port count.
std::vector<int> slots_to_reset() {
    const std::string ports = reset_interface_number.get();
    if (ports.starts_with('4'))
        return {NIC_INDEX_LAN1, NIC_INDEX_LAN2, NIC_INDEX_BOND0,
                NIC_INDEX_LAN3, NIC_INDEX_LAN4, NIC_INDEX_BOND1};
    if (ports.starts_with('2'))
        return {NIC_INDEX_LAN1, NIC_INDEX_LAN2, NIC_INDEX_BOND0};
    return {NIC_INDEX_LAN1};
}

void reset_slot(int selector) {
    NIC_INFO info{};
    NIC_Get_Info_From_Ostra(&info, selector);
    info.usage = NIC_USAGE_DHCP;
    copy_text(info.ip, placeholder_address);
    copy_text(info.netmask, "255.255.0.0");
    copy_text(info.gateway, placeholder_address);
    copy_text(info.broadcast, "169.254.255.255");
    NIC_Set_Info_To_Ostra(&info);
    configured.in(std::string{field_text(info.dev)}).set("FALSE");
}

void reset_wireless() {
    constexpr char wpa_supplicant[] = "/etc/config/wpa_supplicant.conf",
                   wireless[] = "/etc/config/wireless.conf";
    Command{"/sbin/ifconfig", "wlan0", none_address}.run();
    init_script("wireless.sh", "stop");
    // A reset does each step whatever became of the one before, as "rm -f" and "touch" would.
    (void)remove_file(wpa_supplicant);
    (void)remove_file(wireless);
    Command{"/sbin/rmcfg", "wlan0", "-f", main_config}.run();
    Command{"/sbin/rmcfg", "wireless", "-f", main_config}.run();
    (void)touch(wpa_supplicant);
    (void)touch(wireless);
}

void reset_ipv6() {
    // Stored counts that no unit could have are damage, and must not make the reset run without end.
    const int ports = std::clamp(NIC_Count_Interface(), 0, most_interfaces);
    const int bonds = bond_sections(ports / 2);
    std::vector<std::string> devices;
    devices.reserve(static_cast<size_t>(ports) + static_cast<size_t>(bonds));
    for (int i = 0; i < ports; ++i)
        devices.push_back(eth(i));
    for (int i = 0; i < bonds; ++i)
        devices.push_back(bond(i));
    for (const std::string &dev : devices) {
        NIC_IPV6_INFO info{.autoconf = 1, .dhcpv6 = 0, .prefix_len = 0, .use_radvd = 0, .ra_prefix_len = 0};
        copy_text(info.dev, dev);
        copy_text(info.gateway, "::");
        NIC_Set_Ipv6_Info_To_Ostra(&info);
    }
    NIC_IPV6_Enabled(0);
    NIC_Set_IPV6_DNS(1, "::");
    NIC_Set_IPV6_DNS(2, "::");
}

} // namespace

int NIC_Restart() {
    if (NIC_Is_Advanced_Bonding_Support()) {
        init_script("network.sh", "start");
        init_script("services.sh", "restart");
        Command{"/usr/local/sbin/notify",
                "send",
                "-A",
                "A201",
                "-C",
                "C012",
                "-M",
                "0178",
                "-l",
                "info",
                "-t",
                "3",
                "[Lovarth] Reset all network settings"}
            .run();
    } else {
        for (const char *section : {"bond0", "bond1", "eth0", "eth1", "eth2", "eth3"})
            Command{"/sbin/setcfg", section, "MTU", mtu}.run();
    }
    sleep(1);
    init_script("thttpd.sh", "restart");
    return 0;
}

int NIC_Reset(int restart) {
    const bool managed = NIC_Is_Advanced_Bonding_Support();
    if (managed) {
        Command{netmgr, "reset_all_settings_to_default"}.run();
        Command{"/sbin/zpkg_cli", "--disable", "container-velk"}.run();
        for (const char *action : {"stop", "rename_network_interface", "reset_network_config_to_default"})
            init_script("network.sh", action);
    } else {
        NIC_Set_Default_Gateway("eth0");
        for (const int selector : slots_to_reset())
            reset_slot(selector);
    }
    reset_wireless();
    init_script("vlan.sh", "disable");
    Set_Web_Access(lan_access, 1);
    name_server_mode.set("auto");
    dhcp_server.set(false);
    init_script("dhcpd.sh", "stop");
    Set_Web_Access_Port(factory_web_port);
    web_server_port.set(factory_web_server_port);
    reset_ipv6();
    if (restart)
        NIC_Restart();
    Command{"/usr/local/apache/bin/php", "/sbin/vhost_cmd.php", "--set-all-enable", "0"}.run();
    // As "rm -f": a port map that is not there is as good as a removed one.
    (void)remove_file("/etc/config/t2e_tbt.conf");
    Restart_Zweb(web_server_enabled.get(), factory_web_server_port);
    if (managed)
        Command{netmgr, "clean-restart"}.run();
    init_script("stunnel.sh", "restart");
    return init_script("thttpd.sh", "restart").wait_status();
}
