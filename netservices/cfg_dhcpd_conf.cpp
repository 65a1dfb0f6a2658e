/*
 * Writes the configuration of the DHCP daemon from a DHCP_CONF record and then switches the
 * service to match. Reload_DHCP_Config runs the whole path: read the record, split the pool around
 * the reserved ranges, gather and render the data, replace the file, restart or stop. The pool
 * pieces form a heap list that convert_range makes and its caller frees with release_link.
 */
#include <ostra/netservices/dhcp_server.h>

#include "netservices/render_dhcpd.h"
#include "support/c_api.h"
#include "support/replace_file.h"

#include <cstring>
#include <ostra/network/interfaces.h>
#include <ostra/network/name_servers.h>

using namespace ostra;

namespace {

constexpr char dhcpd_conf[] = "/etc/dhcpd.conf";
constexpr char none[] = "0.0.0.0";
constexpr int wan_selector = 1;

/// A reserved range of 32 bytes counts when its start is set.
bool reserved(const char *range) {
    if (!range)
        return false;
    const std::string_view start{range, strnlen(range, 16)};
    return !start.empty() && start != none;
}

// Fields are read up to 16 bytes, so a full field without a terminator is not overrun.
std::string_view text_of(const char *field) {
    return field ? std::string_view{field, strnlen(field, 16)} : "";
}

// Copies the record into the form the renderer takes. The name servers come from nic_dns_setting,
// not from dns1 and dns2 of the record.
DhcpdData gather_dhcpd(const DHCP_CONF &rec, DHCP_RANGE *pool) {
    DhcpdData data;
    // 1 day and 2 hours give 93600 seconds.
    data.lease_seconds = (static_cast<long>(rec.lease_hours) + static_cast<long>(rec.lease_days) * 24) * 3600;
    // Without a TFTP server, clients are sent to the unit's own address for the boot file.
    data.next_server = std::string{field_text(rec.tftp_server).empty() ? field_text(rec.address)
                                                                       : field_text(rec.tftp_server)};
    data.boot_file = std::string{field_text(rec.boot_file)};
    data.subnet = std::string{field_text(rec.subnet)};
    data.netmask = std::string{field_text(rec.netmask)};
    for (const DHCP_RANGE *piece = pool; piece; piece = piece->next)
        data.pool.emplace_back(field_text(piece->start), field_text(piece->end));
    data.router = std::string{field_text(rec.router)};
    data.domain = std::string{field_text(rec.domain)};
    data.wins = std::string{field_text(rec.wins)};
    char dns[2][16];
    (void)nic_dns_setting(dns[0], sizeof dns[0], dns[1], sizeof dns[1]);
    // Only the entries that are set: a second one alone is handed out alone.
    for (const char *server : dns)
        if (*server && std::string_view{server} != none)
            data.name_servers.emplace_back(server);
    if (const char *mac = get_wan_hwaddr())
        data.wan_mac = mac;
    return data;
}

} // namespace

int Reload_DHCP_Config() {
    DHCP_CONF rec;
    (void)read_dhcp_conf(&rec);
    // The file is written before Enable_DHCP, because the daemon reads it when it restarts.
    const int written = create_dhcpd_conf(rec);
    const int on = rec.enable == 1 ? 1 : 0;
    (void)Enable_DHCP(on);
    return written == 0 ? on : -1;
}

// Returns 0 when the file is replaced, 1 when the path is absent or not writable, and 2 for other
// failures, including a record that cannot be rendered.
int create_dhcpd_conf(DHCP_CONF rec) {
    DHCP_RANGE *pool = nullptr;
    (void)convert_range(rec.start, rec.end, rec.reserve1_start, rec.reserve2_start, &pool);
    const std::optional<std::string> text = render_dhcpd(gather_dhcpd(rec, pool));
    release_link(pool);
    if (!text)
        return 2;
    const Status replaced = replace_file(dhcpd_conf, *text);
    if (replaced)
        return 0;
    return replaced.error() == ENOENT || replaced.error() == EACCES || replaced.error() == EROFS ? 1 : 2;
}

// A pool from .10 to .200 with a reserved range from .50 to .60 becomes .10 to .50 and .60 to
// .200. The reserved ranges are taken in the order given, without sorting.
int convert_range(const char *start, const char *end, const char *reserve1, const char *reserve2,
                  DHCP_RANGE **list) {
    if (!list)
        return -1;
    *list = nullptr;
    std::vector<std::pair<std::string_view, std::string_view>> pieces;
    std::string_view from = text_of(start);
    for (const char *range : {reserve1, reserve2})
        if (reserved(range)) {
            pieces.emplace_back(from, text_of(range));
            // The range's end is read 16 bytes after its start, so the two fields must stay
            // adjacent in the record.
            from = text_of(range + 16);
        }
    pieces.emplace_back(from, text_of(end));
    int made = 0;
    for (const auto &[first, last] : pieces) {
        auto *piece = static_cast<DHCP_RANGE *>(calloc(1, sizeof(DHCP_RANGE)));
        // The code tells how many pieces were made; those stay in the list for the caller to free.
        if (!piece)
            return made == 0 ? -1 : made == 1 ? -ENOENT : -ESRCH;
        copy_text(piece->start, first);
        copy_text(piece->end, last);
        if (*list)
            add_to_link(list, piece);
        else
            *list = piece;
        ++made;
    }
    return 0;
}

// Does nothing for an empty list, which is why convert_range sets the first piece itself.
void add_to_link(DHCP_RANGE **list, DHCP_RANGE *piece) {
    if (!list || !*list || !piece)
        return;
    DHCP_RANGE *last = *list;
    while (last->next)
        last = last->next;
    piece->next = nullptr;
    last->next = piece;
}

void release_link(DHCP_RANGE *list) { free_chain(list); }

int nic_dns_setting(char *dns1, int size1, char *dns2, int size2) {
    if (!dns1 || !dns2 || size1 < 1 || size2 < 1)
        return 0;
    copy_text(dns1, size1, none);
    copy_text(dns2, size2, none);
    if (NIC_Get_Resolv2(dns1, size1, dns2, size2) != 0)
        return 0;
    return (std::string_view{dns1} != none) + (std::string_view{dns2} != none);
}

// Null on failure; otherwise valid until the thread's next call.
char *get_wan_hwaddr() {
    thread_local char mac[32];
    return NIC_Get_HWADDR(mac, sizeof mac, wan_selector) == 0 ? mac : nullptr;
}
