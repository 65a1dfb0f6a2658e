#include <ostra/storage/kelvo.h>

#include "core/ini_engine.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"

#include <fmt/core.h>
#include <ostra/platform/cgi.h>
#include <ostra/platform/storage.h>
#include <ostra/platform/util.h>
#include <vector>

using namespace ostra;

static_assert(sizeof(KELVO_HOST_INFO) == 608);

namespace {

constexpr char hosts_file[] = "/etc/config/kelvo_tmp.conf";
constexpr char nodes_file[] = "/etc/config/iscsi-init.conf";
constexpr char shutting_down[] = "/var/zfunc/rcK";
constexpr char notify_tool[] = "/usr/local/sbin/notify";
constexpr char remote_disk_program[] = "/home/httpd/cgi-bin/disk/kelvo.cgi";

constexpr Key host_count{"global", "count", hosts_file, Via::engine};
constexpr Key host_bitmap{"global", "bitmap", hosts_file, Via::engine};
// Keys of a host's section "kelvo_<n>".
constexpr Key target_iqn_key{"", "target_iqn", hosts_file, Via::engine};
constexpr Key initiator_iqn_key{"", "initiator_iqn", hosts_file, Via::engine};
constexpr Key address_key{"", "ipaddr", hosts_file, Via::engine};
constexpr Key address_list_key{"", "ip_list", hosts_file, Via::engine};
constexpr Key server_name_key{"", "server_name", hosts_file, Via::engine};
constexpr Key hide_key{"", "hide", hosts_file, Via::engine};
constexpr Key sys_port_key{"", "sys_port", hosts_file, Via::engine};
constexpr Key https_port_key{"", "https_port", hosts_file, Via::engine};
constexpr Key https_only_key{"", "https_only", hosts_file, Via::engine};
// Keys of an initiator node's section "ISCSINode<n>".
constexpr Key node_type_key{"", "DEVICE_TYPE", nodes_file, Via::engine};
constexpr Key node_address_key{"", "IPAddr", nodes_file, Via::engine};
constexpr Key node_iqn_key{"", "IQN", nodes_file, Via::engine};

constexpr int most_hosts = 256;
constexpr int most_connected = 256;
constexpr int node_count = 16;
constexpr int remote_disk_node = 1;

std::string host_section(int id) { return fmt::format("kelvo_{}", id); }

/// A text key as the engine reads it into a buffer of `width` bytes; empty when it is missing.
std::string read_text(const Key &key, std::string_view section, size_t width) {
    std::vector<char> buffer(width, '\0');
    if (key.in(std::string{section}).copy_to(buffer.data(), static_cast<int>(width)) < 0)
        return "";
    return buffer.data();
}

/// A number key into the caller's field, which a missing key leaves alone.
void read_number(const Key &key, std::string_view section, int &field) {
    char buffer[32] = "";
    if (key.in(std::string{section}).copy_to(buffer, sizeof buffer) >= 0)
        field = leading_int(buffer);
}

/// The text after the last `separator`, or "--" when that is empty.
std::string after_last(std::string_view text, char separator) {
    const size_t at = text.rfind(separator);
    const std::string_view tail = at == std::string_view::npos ? text : text.substr(at + 1);
    return tail.empty() ? "--" : std::string{tail};
}

/// The host whose two IQNs are these, compared without regard to case.
std::optional<int> find_host(const char *target_iqn, const char *initiator_iqn) {
    if (!target_iqn || !initiator_iqn)
        return std::nullopt;
    int ids[most_hosts];
    const int count = std::min(Kelvo_Enumerate(ids, most_hosts), most_hosts);
    for (int i = 0; i < count; ++i) {
        const std::string section = host_section(ids[i]);
        if (equals_ignoring_case(read_text(target_iqn_key, section, 128), target_iqn) &&
            equals_ignoring_case(read_text(initiator_iqn_key, section, 128), initiator_iqn))
            return ids[i];
    }
    return std::nullopt;
}

/// The name that a reverse lookup gives: the second word of the first line of nslookup's answer that holds
/// "Name". Nothing when the lookup gives none.
std::optional<std::string> looked_up_name(std::string_view address) {
    const Outcome answer = Command{"/usr/bin/nslookup", address}.capture();
    for (const std::string_view line : split_lines(answer.output)) {
        if (!contains(line, "Name"))
            continue;
        const std::vector<std::string_view> words = split_words(line);
        if (words.size() < 2)
            return std::nullopt;
        return std::string{words[1]};
    }
    return std::nullopt;
}

/// This unit's own initiator name.
std::string own_initiator_name() {
    char name[128] = "";
    if (Get_Command_Result_Pipe("/bin/cat /etc/iscsi/initiatorname.iscsi | /bin/awk -F'=' '{print $2}'", name,
                                sizeof name, 1) < 0)
        return "";
    return name;
}

/// A text as a value of the remote-disk program's query, which it cannot end or add to.
std::string query_value(std::string_view text) { return percent_encode(text, "&=%#+"); }

} // namespace

extern "C" {

int Kelvo_Enumerate(int *ids, int max) {
    return Ini_Conf_Bitmap_Enumerate(hosts_file, host_bitmap.section.c_str(), host_bitmap.name.c_str(), ids,
                                     ids ? std::max(max, 0) : 0, nullptr, nullptr);
}

int Kelvo_Set_TotalCount(int n) {
    const IniLock lock{hosts_file, IniLock::write};
    return lock && host_count.store(std::to_string(n)) == 1 ? 0 : -1;
}

int Kelvo_Get_TotalCount(int *n) {
    if (!n)
        return -1;
    const IniLock lock{hosts_file, IniLock::read};
    char buffer[32] = "";
    *n = host_count.copy_to(buffer, sizeof buffer) >= 0 ? leading_int(buffer) : 0;
    return 0;
}

int Kelvo_Get_Next_Available_Id(int take) {
    int bit = INI_BITMAP_BITS;
    if (Ini_Conf_Bitmap_Get_Next_Free_Bit(hosts_file, host_bitmap.section.c_str(), host_bitmap.name.c_str(),
                                          &bit, 1, take != 0 ? 1 : 0) != 0 ||
        bit >= INI_BITMAP_BITS)
        return -1;
    return bit;
}

int Kelvo_Get_ipaddr_by_IQN(const char *target_iqn, const char *initiator_part, char *address) {
    if (!target_iqn || !initiator_part || !address)
        return -1;
    std::vector<CFG_CONNECTED_INITIATOR> connected(most_connected);
    const int count = Cmd_Get_Target_Connected_Initiators(target_iqn, connected.data(), most_connected);
    for (int i = 0; i < count; ++i)
        if (contains(field_text(connected[i].initiator_iqn), initiator_part)) {
            copy_text(address, 64, field_text(connected[i].initiator_address));
            return 0;
        }
    return -1;
}

int Kelvo_ipaddr_to_ServerName(const char *address, char *name, int size, const char *iqn) {
    if (!name)
        return -1;
    const std::string_view from = or_empty(address);
    if (from.empty())
        return 0;
    // An address that nslookup would take for an option is not looked up.
    const auto found = looks_like_option(from) ? std::nullopt : looked_up_name(from);
    copy_text(name, size,
              found && !equals_ignoring_case(*found, from) ? *found : after_last(or_empty(iqn), ':'));
    return 0;
}

int Kelvo_id_to_ServerName(int id, char *name, int size) {
    if (!name)
        return -1;
    const std::string section = host_section(id);
    const std::string stored = read_text(server_name_key, section, 64);
    copy_text(name, size,
              !stored.empty() ? stored : after_last(read_text(initiator_iqn_key, section, 128), ':'));
    return 0;
}

int Kelvo_check_connection_type(const char *target_iqn, const char *initiator_iqn, const char *address) {
    const auto id = find_host(target_iqn, initiator_iqn);
    if (!id)
        return -1;
    const std::string section = host_section(*id);
    (void)hide_key.in(section).store("0");
    if (address)
        (void)address_key.in(section).store(address);
    return *id;
}

int Kelvo_check_connection_status(int n, const CFG_CONNECTED_INITIATOR *entries, const char *iqn) {
    if (!entries || !iqn)
        return 0;
    for (int i = 0; i < n; ++i)
        if (equals_ignoring_case(field_text(entries[i].initiator_iqn), iqn))
            return 1;
    return 0;
}

int Kelvo_disconnection_handle(const char *target_iqn, const char *initiator_iqn) {
    if (exists(shutting_down))
        return 0;
    const auto id = find_host(target_iqn, initiator_iqn);
    if (!id)
        return 0;
    const std::string stored = read_text(server_name_key, host_section(*id), 64);
    const std::string name = !stored.empty() ? stored : after_last(initiator_iqn, '.');
    if (exists(notify_tool)) {
        char prefix[64] = "";
        Get_Storage_Log_Prefix(prefix, sizeof prefix);
        (void)Command{notify_tool,
                      "send",
                      "-A",
                      "A002",
                      "-C",
                      "C008",
                      "-l",
                      "warn",
                      "-t",
                      "3",
                      "-M",
                      "797",
                      "[{0}] The system detected Host NAS {1} Kelvo's iSCSI connection is disconnected.",
                      prefix,
                      name}
            .run();
    } else {
        (void)Command{"/sbin/log_tool", "-a",
                      fmt::format("[Kelvo] The system detected Host NAS {} Kelvo's iSCSI connection is "
                                  "disconnected.",
                                  name),
                      "-t", "1"}
            .run();
    }
    return 0;
}

int Kelvo_Get_Host_Info(int id, KELVO_HOST_INFO *info) {
    if (!info)
        return -1;
    const std::string section = host_section(id);
    copy_text(info->target_iqn, read_text(target_iqn_key, section, sizeof info->target_iqn));
    copy_text(info->initiator_iqn, read_text(initiator_iqn_key, section, sizeof info->initiator_iqn));
    copy_text(info->address, read_text(address_key, section, sizeof info->address));
    const std::string list = read_text(address_list_key, section, sizeof info->address_list);
    copy_text(info->address_list, list.empty() ? "--" : list);
    copy_text(info->server_name, read_text(server_name_key, section, sizeof info->server_name));
    read_number(hide_key, section, info->hide);
    read_number(sys_port_key, section, info->sys_port);
    read_number(https_port_key, section, info->https_port);
    read_number(https_only_key, section, info->https_only);
    return 0;
}

int Kelvo_update_http_info(const char *address) {
    std::optional<std::string> own_name;
    for (int node = 0; node < node_count; ++node) {
        const std::string section = fmt::format("ISCSINode{}", node);
        int type = 0;
        read_number(node_type_key, section, type);
        const std::string node_address = read_text(node_address_key, section, 16);
        if (type != remote_disk_node || (address && !equals_ignoring_case(node_address, address)))
            continue;
        if (!own_name)
            own_name = own_initiator_name();
        const std::string query =
            fmt::format("func=remote_set_host_info&remoteIP={}&action=update&target_iqn={}&initiator_iqn={}"
                        "&remoteSid=",
                        query_value(node_address), query_value(read_text(node_iqn_key, section, 128)),
                        query_value(*own_name));
        (void)Get_CGI_Local_Exec(remote_disk_program, query.c_str(), 0, 1);
    }
    return 0;
}

} // extern "C"
