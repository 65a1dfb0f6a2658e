#include <ostra/storage/iscsi_portal.h>
#include <ostra/storage/iscsi_store.h>

#include "storage/names.h"
#include "storage/store.h"
#include "storage/store_keys.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/text.h"

#include <algorithm>
#include <cstddef>

using namespace ostra;
using namespace ostra::iscsi;

static_assert(offsetof(CFG_PORTAL_INFO, port) == 12 && offsetof(CFG_PORTAL_INFO, isns_on) == 44 &&
              offsetof(CFG_PORTAL_INFO, isns_ip) == 48 && offsetof(CFG_PORTAL_INFO, iqn_prefix) == 80 &&
              offsetof(CFG_PORTAL_INFO, uni_string) == 304 &&
              offsetof(CFG_PORTAL_INFO, target_count) == 528 &&
              offsetof(CFG_PORTAL_INFO, lun_count) == 1556 &&
              offsetof(CFG_PORTAL_INFO, initiator_count) == 2584 && sizeof(CFG_PORTAL_INFO) == 3612);

namespace {

constexpr Key isns_enable = store_key(keys::portal, "bISNSEnable");
constexpr Key isns_ip = store_key(keys::portal, "ISNSIP");
constexpr char netstat[] = "/bin/netstat";

Bitmap portal_bitmap(const char *tag) { return Bitmap{keys::portal, tag}; }

/// The TCP ports that programs listen on, as "netstat -nlt" lists them; nothing when it cannot be run.
std::optional<std::vector<std::string>> listening_ports() {
    const Outcome listed = Command{netstat, "-nlt"}.capture();
    if (!listed.started() || listed.exit_status() == 127)
        return std::nullopt;
    std::vector<std::string> ports;
    for (const std::string_view line : split_lines(listed.output)) {
        if (!line.starts_with("tcp"))
            continue;
        const auto words = split_words(line);
        if (words.size() < 4)
            continue;
        const std::string_view local = words[3];
        ports.emplace_back(local.substr(local.rfind(':') + 1));
    }
    return ports;
}

/// Whether another program listens on the port: its own listener on the current port does not count.
bool is_taken(std::string_view port, const std::optional<std::string> &current) {
    if (current && *current == port)
        return false;
    const auto ports = listening_ports();
    return ports && std::ranges::find(*ports, port) != ports->end();
}

int list_of(const char *tag, int max, int *indexes) {
    return copy_indexes(portal_bitmap(tag).indexes(), max, indexes);
}

int is_valid(const char *tag, int index) { return portal_bitmap(tag).test(index) ? 1 : 0; }

void fill_list(const char *tag, int &count, int (&indexes)[ISCSI_MAX_RECORDS]) {
    count = copy_indexes(portal_bitmap(tag).indexes(), ISCSI_MAX_RECORDS, indexes);
}

} // namespace

int CFG_Get_Portal_Info(CFG_PORTAL_INFO *portal) {
    if (!portal)
        return -1;
    // These two may write what they lack, which a read hold cannot.
    const std::string prefix = target_iqn_prefix();
    const std::string suffix = unit_suffix();
    const StoreHold hold{StoreHold::read};
    portal->max_targets = ISCSI_MAX_RECORDS;
    portal->max_luns = ISCSI_MAX_RECORDS;
    portal->service_on = get_bool(keys::service_enable);
    copy_text(portal->port, find(keys::service_port).value_or(""));
    portal->isns_on = get_bool(isns_enable);
    copy_text(portal->isns_ip, find(isns_ip).value_or(""));
    copy_text(portal->iqn_prefix, prefix);
    copy_text(portal->uni_string, suffix);
    fill_list(keys::target_bitmap, portal->target_count, portal->targets);
    fill_list(keys::lun_bitmap, portal->lun_count, portal->luns);
    fill_list(keys::initiator_bitmap, portal->initiator_count, portal->initiators);
    return 0;
}

int CFG_Get_Portal_Service(int *on, int size, char *port) {
    const StoreHold hold{StoreHold::read};
    store(on, get_bool(keys::service_enable) ? 1 : 0);
    const int length = copy_text(port, size, find(keys::service_port).value_or(""));
    return length > 0 ? length : -1;
}

int CFG_Is_Portal_Service_enable() { return get_bool(keys::service_enable) ? 1 : 0; }

int CFG_Enable_Portal_Service(int on, const char *port) {
    const StoreHold hold{StoreHold::write};
    (void)CFG_New_Config(0);
    (void)set_bool(keys::service_enable, on != 0);
    if (!port)
        return 0;
    if (is_taken(port, find(keys::service_port)))
        return -1;
    (void)set(keys::service_port, port);
    return 0;
}

int CFG_Enable_Portal_iSNS(int on, const char *address) {
    const StoreHold hold{StoreHold::write};
    (void)CFG_New_Config(0);
    (void)set_bool(isns_enable, on != 0);
    if (address && !set(isns_ip, address))
        return -1;
    return 0;
}

int CFG_Get_Portal_iSNS(int *on, int size, char *address) {
    const StoreHold hold{StoreHold::read};
    store(on, get_bool(isns_enable) ? 1 : 0);
    copy_text(address, size, find(isns_ip).value_or(""));
    return 0;
}

int CFG_Get_Portal_Target_List(int max, int *indexes) { return list_of(keys::target_bitmap, max, indexes); }
int CFG_Get_Portal_LUN_List(int max, int *indexes) { return list_of(keys::lun_bitmap, max, indexes); }
int CFG_Get_Portal_Init_List(int max, int *indexes) { return list_of(keys::initiator_bitmap, max, indexes); }

int CFG_Is_Target_Valid(int index) { return is_valid(keys::target_bitmap, index); }
int CFG_Is_LUN_Valid(int index) { return is_valid(keys::lun_bitmap, index); }
int CFG_Is_Initiator_Valid(int index) { return is_valid(keys::initiator_bitmap, index); }
