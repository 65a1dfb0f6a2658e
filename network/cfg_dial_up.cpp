#include <ostra/network/dial_up.h>

#include "core/file_edit.h"
#include "core/keys/main_conf.h"
#include "core/pppd_secrets.h"
#include "core/record.h"
#include "core/service.h"
#include "network/nic.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <cstring>
#include <fmt/core.h>

using namespace ostra;
using namespace ostra::net;

static_assert(sizeof(NIC_PPPOE_INFO) == 176);
static_assert(sizeof(NIC_PPTP_INFO) == 188);

namespace {

constexpr char pppoe_section[] = "PPPOE";
constexpr char pptp_section[] = "PPTP";

constexpr Switch dial_up_support = keys::pppoe_support.as_switch(Default::off, OnWhen::is_true);

/// The keys that both accounts have.
struct Account {
    Text username;
    Secret password;
    Switch keep_alive;
    Number idle_timeout;
    Switch fail_use_dhcp;
};
// Keys of an account's section, [PPPOE] or [PPTP].
constexpr Key username_key{"", "Username"};
constexpr Key password_key{"", "Password"};
constexpr Key keep_alive_key{"", "Keep Alive"};
constexpr Key idle_timeout_key{"", "Idle Timeout"};
constexpr Key fail_use_dhcp_key{"", "Fail Use DHCP"};

constexpr Account account_in(const char *section) {
    return {username_key.in(section).as_text(), password_key.in(section).as_secret(),
            keep_alive_key.in(section).as_switch(Default::off, OnWhen::is_true),
            idle_timeout_key.in(section).as_number(300),
            fail_use_dhcp_key.in(section).as_switch(Default::off, OnWhen::is_true)};
}
constexpr Account pppoe_account = account_in(pppoe_section);
constexpr Account pptp_account = account_in(pptp_section);
constexpr Switch connect_on_boot{pppoe_section, "Connect On Boot", Default::off, OnWhen::is_true};
constexpr Text server_ip{pptp_section, "Server IP", none_address};
constexpr Text local_ip{pptp_section, "Local IP"};

using Pppoe = NIC_PPPOE_INFO;
using Pptp = NIC_PPTP_INFO;
// The accounts as they are stored, in the order in which each link writes its keys.
constexpr Field<Pppoe> pppoe_fields[] = {
    {&Pppoe::connect_on_boot, connect_on_boot},
    {&Pppoe::idle_timeout, pppoe_account.idle_timeout},
    {&Pppoe::keep_alive, pppoe_account.keep_alive},
    {&Pppoe::fail_use_dhcp, pppoe_account.fail_use_dhcp},
    Field<Pppoe>::text<&Pppoe::username>(pppoe_account.username),
    Field<Pppoe>::secret<&Pppoe::password>(pppoe_account.password),
};
constexpr Fields<Pppoe> pppoe_record{pppoe_fields};
constexpr Field<Pptp> pptp_fields[] = {
    {&Pptp::idle_timeout, pptp_account.idle_timeout},
    {&Pptp::keep_alive, pptp_account.keep_alive},
    Field<Pptp>::text<&Pptp::username>(pptp_account.username),
    Field<Pptp>::secret<&Pptp::password>(pptp_account.password),
    Field<Pptp>::text<&Pptp::server_ip>(server_ip),
    {&Pptp::fail_use_dhcp, pptp_account.fail_use_dhcp},
};
constexpr Fields<Pptp> pptp_record{pptp_fields};

constexpr char ppp_folder[] = "/etc/config/ppp";
constexpr char pap_secrets[] = "/etc/config/ppp/pap-secrets";
constexpr char chap_secrets[] = "/etc/config/ppp/chap-secrets";
constexpr char pppd_options[] = "/etc/config/ppp/options";
constexpr char pppoe_conf[] = "/etc/config/ppp/pppoe.conf";
constexpr char pppd_error[] = "/var/pppd.error";

/// The address that the PPPoE scripts give ppp0 while they dial.
constexpr char dialling_address[] = "10.112.112.112";
constexpr int local_host = 141;

enum class Link { pppoe, pptp };

bool wan_uses(int usage) {
    NIC_INFO wan{};
    NIC_Get_Info_From_Ostra(&wan, NIC_INDEX_WAN_SLOT);
    return wan.usage == usage;
}

/// Sets the WAN's lines of the secrets files, and for PPTP rewrites pppd's options.
int write_secrets(Link link, const char *user, const char *password) {
    if (!is_secret_text(user, password))
        return -1;
    const std::string name = quoted_secret_word(user), secret = quoted_secret_word(password);
    const std::string spaced = fmt::format("{}   *       {}", name, secret);
    const std::string pap = link == Link::pppoe ? fmt::format("{}\t*\t{}", name, secret) : spaced;
    bool written = make_folders(ppp_folder) && set_secret_line(pap_secrets, "*", pap) &&
                   set_secret_line(chap_secrets, "*", spaced);
    if (link == Link::pptp)
        written =
            written && replace_file(pppd_options, fmt::format("name {}\nnoauth\nnoipdefault\nusepeerdns\n"
                                                              "defaultroute\nmtu 1492\nmru 1492\n",
                                                              name));
    return written ? 0 : -1;
}

/// A missing pppoe.conf is not the account's fault.
bool set_pppoe_tag(const char *tag, const std::string &value) {
    return !exists(pppoe_conf) || write_tag_to_conf(pppoe_conf, tag, value.c_str()) == 0;
}

std::string shell_word(std::string_view text) { return "'" + replace_all(text, "'", "'\\''") + "'"; }

/// The PPTP client's own address: the server's with the last number made 141, or 142 when it is 141.
std::string local_address_for(std::string_view server) {
    int numbers[4] = {};
    const auto fields = split(server, '.');
    for (size_t i = 0; i < std::min(fields.size(), std::size(numbers)); ++i)
        numbers[i] = leading_int(fields[i]);
    numbers[3] = numbers[3] == local_host ? local_host + 1 : local_host;
    return fmt::format("{}.{}.{}.{}", numbers[0], numbers[1], numbers[2], numbers[3]);
}

bool has_no_address(std::string_view ip) { return ip.empty() || ip == none_address; }

/// The WAN's live address, and whether ppp0 exists.
struct DialUp {
    std::string address;
    bool has_device;
};
DialUp query_dial_up() {
    NIC_INFO wan{};
    NIC_Get_Info(&wan, NIC_INDEX_WAN);
    return {std::string{field_text(wan.ip)}, Command{"/sbin/ifconfig", "ppp0"}.run().succeeded()};
}

int run_wan(const char *action) {
    init_script("network.sh", action, "wan");
    return 0;
}

} // namespace

int NIC_Is_Support_PPPOE() { return dial_up_support.get(); }
int NIC_Is_Support_PPTP() { return dial_up_support.get(); }

int NIC_Get_PPPOE(NIC_PPPOE_INFO *info) {
    if (!info)
        return -1;
    copy_text(info->username, pppoe_account.username.get());
    copy_text(info->password, pppoe_account.password.get());
    info->connect_on_boot = connect_on_boot.get();
    info->keep_alive = pppoe_account.keep_alive.get();
    info->idle_timeout = pppoe_account.idle_timeout.get();
    info->fail_use_dhcp = pppoe_account.fail_use_dhcp.get();
    return 0;
}

int NIC_Get_PPTP(NIC_PPTP_INFO *info) {
    if (!info)
        return -1;
    copy_text(info->server_ip, server_ip.get());
    copy_text(info->username, pptp_account.username.get());
    copy_text(info->password, pptp_account.password.get());
    info->keep_alive = pptp_account.keep_alive.get();
    info->idle_timeout = pptp_account.idle_timeout.get();
    info->fail_use_dhcp = pptp_account.fail_use_dhcp.get();
    return 0;
}

int NIC_Set_PPPOE(const NIC_PPPOE_INFO *info) {
    // A text without its NUL, or with a line break, refuses the account before anything is written.
    if (!info || !pppoe_record.can_store(*info))
        return -1;
    Pppoe account = *info;
    account.connect_on_boot = info->connect_on_boot == 1;
    account.keep_alive = info->keep_alive != 0;
    account.fail_use_dhcp = info->fail_use_dhcp == 1;
    const std::string user{field_text(info->username)}, password{field_text(info->password)};
    bool written = pppoe_record.store(account);
    written =
        set_pppoe_tag("DEMAND", info->keep_alive ? "no" : std::to_string(info->idle_timeout)) && written;
    written = set_pppoe_tag("USER", shell_word(user)) && written;
    written = nic_write_pppd(user.c_str(), password.c_str()) == 0 && written;
    return written ? 0 : -1;
}

int NIC_Set_PPTP(const NIC_PPTP_INFO *info) {
    if (!info || !pptp_record.can_store(*info))
        return -1;
    Pptp account = *info;
    account.keep_alive = info->keep_alive != 0;
    account.fail_use_dhcp = info->fail_use_dhcp == 1;
    const std::string user{field_text(info->username)}, password{field_text(info->password)};
    // The client's own address goes with the account. Writing pppd's options reads only the WAN's usage,
    // so the account is stored whole before.
    IniFile loaded = IniFile::for_writing(pptp_record.file());
    bool written = loaded && pptp_record.write(loaded, account);
    local_ip.set(loaded, local_address_for(field_text(info->server_ip)));
    written = written && loaded.save();
    written = nic_write_pppd_options(user.c_str(), password.c_str()) == 0 && written;
    return written ? 0 : -1;
}

int nic_write_pppd(const char *user, const char *password) {
    if (!user || !password)
        return -1;
    return wan_uses(NIC_USAGE_PPPOE) ? write_secrets(Link::pppoe, user, password) : 0;
}

int nic_write_pppd_options(const char *user, const char *password) {
    if (!user || !password)
        return -1;
    return wan_uses(NIC_USAGE_PPTP) ? write_secrets(Link::pptp, user, password) : 0;
}

int write_tag_to_conf(const char *path, const char *tag, const char *value) {
    if (!path || !tag || !value || has_line_break(value))
        return -1;
    const Status edited = edit_lines(path, [&](std::string_view line) -> std::optional<std::string> {
        const auto assignment = cut(line, "=");
        if (assignment && assignment->before == tag)
            return fmt::format("{}={}", tag, value);
        return std::string{line};
    });
    return edited ? 0 : -1;
}

char *nic_parser_ipaddr(char *buf, const char *ip, int n) {
    constexpr size_t longest_address = 15;
    const size_t length = ip ? std::strlen(ip) : 0;
    if (!buf || !ip || n < 0 || n > 3 || length > longest_address)
        return nullptr;
    copy_text(buf, longest_address + 1, ip);
    char *field = buf;
    for (int i = 0; i < n; ++i) {
        field = std::strchr(field, '.');
        if (!field)
            return nullptr;
        *field++ = '\0';
    }
    if (char *end = std::strchr(field, '.'))
        *end = '\0';
    return *field ? field : nullptr;
}

int NIC_Get_PPPOE_Latest_Error() { return leading_int(read_first_line(pppd_error).value_or("")); }

int NIC_Get_PPPOE_Status() {
    if (NIC_Is_WAN_Use_Tmp_DHCP())
        return 5;
    const bool client_runs = Daemon{"pppoe"}.is_running();
    const DialUp link = query_dial_up();
    if (!link.has_device)
        return 1;
    if (has_no_address(link.address))
        return 3;
    if (link.address != dialling_address)
        return 4;
    return client_runs ? 3 : 2;
}

int NIC_Get_PPTP_Status() {
    if (NIC_Is_WAN_Use_Tmp_DHCP())
        return 15;
    const DialUp link = query_dial_up();
    if (!link.has_device)
        return 11;
    return has_no_address(link.address) ? 13 : 14;
}

int NIC_Get_DHCP_Status(int selector) {
    NIC_INFO configured{};
    NIC_Get_Info_From_Ostra(&configured, selector);
    if (configured.usage != NIC_USAGE_DHCP)
        return 22;
    NIC_INFO live{};
    NIC_Get_Info(&live, selector);
    const std::string_view ip = field_text(live.ip);
    return ip == "127.0.0.1" || has_no_address(ip) ? 23 : 21;
}

int NIC_Restart_PPPOE() { return run_wan("start"); }
int NIC_Restart_PPTP() { return run_wan("start"); }
int NIC_Restart_DHCP(int) { return run_wan("start"); }
int NIC_Start_DHCP(int) { return run_wan("start"); }
int NIC_Stop_PPPOE() { return run_wan("stop"); }
int NIC_Stop_PPTP() { return run_wan("stop"); }
int NIC_Stop_DHCP(int) { return run_wan("stop"); }

int NIC_Start_PPPOE() { return NIC_Get_PPPOE_Status() == 4 ? 0 : NIC_Restart_PPPOE(); }
int NIC_Start_PPTP() { return NIC_Get_PPTP_Status() == 14 ? 0 : NIC_Restart_PPTP(); }
