#include <ostra/network/name_servers.h>

#include "core/keys/main_conf.h"
#include "core/keys/smb_conf.h"
#include "network/nic.h"
#include "network/render_resolv.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <fmt/core.h>
#include <ostra/platform/address.h>
#include <ostra/sharing/smb_service.h>
#include <span>

using namespace ostra;
using namespace ostra::net;

namespace {

constexpr char resolv_conf[] = "/etc/resolv.conf";

constexpr Text single_server = keys::dns_server.as_text(none_address);
constexpr Text unit_servers[] = {keys::dns_servers[0].as_text(none_address),
                                 keys::dns_servers[1].as_text(none_address)};
constexpr Text handed_out_servers[] = {keys::dhcp_dns_servers[0].as_text(),
                                       keys::dhcp_dns_servers[1].as_text()};
constexpr Text wins_address = keys::wins_ip.as_text(none_address);
constexpr Switch wins_enabled{"Network",       "WINS Enable", Default::off,
                              OnWhen::is_true, main_config,   Words{"TRUE", "False"}};
constexpr Switch wins_server_role = keys::wins_support.as_switch(Default::off, OnWhen::is_true);
constexpr Switch smb_wins_support = keys::smb_wins_support.as_switch(Default::off, OnWhen::is_yes, yes_no);
constexpr Switch nat_support{"NAT", "Support", Default::off, OnWhen::is_true};
constexpr Switch dhcp_server_enabled = keys::dhcp_server_enable.as_switch(Default::off, OnWhen::is_true);

/// The getters read addresses into 16 bytes.
constexpr size_t address_length = 15;
constexpr int min_address_size = 16;

std::string address_of(const Text &setting) { return setting.get().substr(0, address_length); }

/// The servers of the unit: the single one in the router layout, else both.
std::vector<std::string> configured_servers() {
    if (NIC_Is_Support_Router())
        return {address_of(single_server)};
    return {address_of(unit_servers[0]), address_of(unit_servers[1])};
}

/// The second word of each line of the resolver file whose first word is "nameserver".
std::optional<std::vector<std::string>> servers_in_force() {
    const auto text = read_file(resolv_conf);
    if (!text)
        return std::nullopt;
    std::vector<std::string> servers;
    for (const std::string_view line : split_lines(*text)) {
        const auto words = split_words(line);
        if (!words.empty() && words[0] == "nameserver")
            servers.emplace_back(words.size() > 1 ? words[1] : "");
    }
    return servers;
}

/// The WAN's addressing and the unit's name servers, as the getters give them.
ResolvData gather_resolv() {
    NIC_INFO wan{};
    NIC_Get_Info_From_Ostra(&wan, NIC_INDEX_WAN);
    char found[2][16];
    const int count = NIC_Get_DNS_Ex(&found[0][0], sizeof found[0], 2);
    ResolvData data{.servers = {}, .replace = wan.usage == NIC_USAGE_STATIC};
    for (int i = 0; i < count; ++i)
        data.servers.emplace_back(found[i]);
    return data;
}

const Text *server_setting(std::span<const Text> settings, int index) {
    return index >= 1 && index <= std::ssize(settings) ? &settings[index - 1] : nullptr;
}

/// A name server is one word of the resolver file.
bool is_server_text(const char *dns) { return dns && !contains_any(dns, white_space); }

int store_server(const Text *setting, const char *dns) {
    return setting && is_server_text(dns) && setting->set(dns) ? 0 : -1;
}

} // namespace

int NIC_Get_DNS(char *dns, int size) {
    return copy_whole_text(dns, size, address_of(single_server)) ? 0 : -1;
}

int NIC_Set_DNS(const char *dns) {
    if (!is_server_text(dns) || !single_server.set(dns))
        return -1;
    NIC_Create_Resolv();
    return 0;
}

int NIC_Get_DNS_Ex(char *servers, int size, int max) {
    if (!servers || size < 1 || max < 1)
        return -1;
    auto found = configured_servers();
    if (std::ssize(found) > max)
        found.resize(static_cast<size_t>(max));
    for (size_t i = 0; i < found.size(); ++i)
        if (!copy_whole_text(servers + i * static_cast<size_t>(size), size, found[i]))
            return -1;
    return static_cast<int>(found.size());
}

int NIC_Set_DNS_Ex(int index, const char *dns) {
    return store_server(server_setting(unit_servers, index), dns);
}

int NIC_Set_DNS_DHCP(int index, const char *dns) {
    const Text *setting = server_setting(handed_out_servers, index);
    if (setting && NIC_Is_Support_Router())
        setting = &single_server;
    return store_server(setting, dns);
}

int NIC_Create_Resolv() {
    const ResolvData data = gather_resolv();
    const auto lines = render_resolv(data);
    if (!lines)
        return -1;
    const Status written =
        data.replace ? replace_file(resolv_conf, *lines) : append_file(resolv_conf, *lines, 0644);
    return written ? 0 : -1;
}

int NIC_Get_Resolv(char *dns, int size) {
    if (!dns || size < min_address_size)
        return -1;
    const auto servers = servers_in_force();
    if (!servers || servers->empty() || servers->front().empty() ||
        !copy_whole_text(dns, size, servers->front()))
        NIC_Get_DNS(dns, size);
    return 0;
}

int NIC_Get_Resolv2(char *dns1, int size1, char *dns2, int size2) {
    if (!dns1 || !dns2 || size1 < min_address_size || size2 < min_address_size)
        return -1;
    copy_text(dns1, size1, none_address);
    copy_text(dns2, size2, none_address);
    const auto servers = servers_in_force();
    if (!servers)
        return 0;
    std::vector<std::string> ipv4;
    for (const std::string &server : *servers)
        if (ipv4.size() < 2 && IS_IPv4_Address(server.c_str()))
            ipv4.push_back(server);
    if (ipv4.empty())
        NIC_Get_DNS(dns1, size1);
    else
        copy_text(dns1, size1, ipv4[0]);
    if (ipv4.size() > 1)
        copy_text(dns2, size2, ipv4[1]);
    return 0;
}

int NIC_Is_Support_NAT() { return nat_support.get(); }

int NIC_Is_Support_Router() {
    return !NIC_Is_Bonding_Support() && NIC_Count_Interface() == 2 && NIC_Is_Support_NAT();
}

int NIC_Get_WINS(char *wins, int size) {
    return copy_whole_text(wins, size, address_of(wins_address)) ? 0 : -1;
}

int NIC_Set_WINS(char *wins) {
    if (!wins || !wins_address.set(wins))
        return -1;
    if (!NIC_Is_WINS_Enabled()) {
        set_samba_WINS_server("");
        return 0;
    }
    if (std::string_view{wins} == none_address)
        *wins = '\0';
    set_samba_WINS_server(wins);
    return 0;
}

int NIC_Is_WINS_Enabled() { return wins_enabled.get(); }

int NIC_Enable_WINS(int on) {
    if (!wins_enabled.set(on))
        return -1;
    if (!on)
        set_samba_WINS_server("");
    return 0;
}

int NIC_Set_WINS_Support(int on) {
    const bool smb_written = smb_wins_support.set(on);
    return wins_server_role.set(on) && smb_written;
}

int NIC_Get_WINS_Support() { return wins_server_role.get(); }

int NIC_Is_DHCP_Server_Enabled() { return dhcp_server_enabled.get(); }
