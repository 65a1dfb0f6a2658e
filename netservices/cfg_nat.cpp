#include <ostra/netservices/firewall.h>

#include "core/setting.h"
#include "netservices/fw_commands.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/lock_file.h"

#include <utility>

#include <ostra/network/name_servers.h>
#include <ostra/system/web_access.h>

using namespace ostra;
using namespace ostra::fw;

namespace {

constexpr char section[] = "NAT";
constexpr Switch nat_enabled{section, "Enable", Default::off, OnWhen::is_true};
constexpr Switch ping_answered{section, "ICMP Request", Default::on, OnWhen::is_true};
constexpr Switch dmz_enabled{section, "Virtual DMZ", Default::off, OnWhen::is_true};

constexpr char refresh_lock[] = "/var/lock/fw_refresh.lck";
constexpr char ping_chain[] = "icmp_pkts";

int query(const Switch &setting) { return setting.get() ? 0 : -1; }

/// Stores a switch and begins NAT anew when it flips between off and 1 or 0; 0, or -1 unstored.
int switch_and_begin(const Switch &setting, int on) {
    const bool was_on = setting.get();
    if (!setting.set(on != 0))
        return -1;
    if ((!was_on && on == 1) || (was_on && on == 0))
        (void)FW_Begin_NAT(nullptr);
    return 0;
}

void set_web_access(const Network &network, bool accept) {
    (void)packet_filter(nat_table(),
                        {"-I", "PREROUTING", "1", "-p", "tcp", "-d", network.lan_address, "--dport",
                         std::to_string(Get_Web_Access_Port()), "-j", accept ? "ACCEPT" : "DROP"});
}

void add_web_access_rule(const Network &network, int selector) {
    if (Get_Web_Access(selector) == 1)
        return;
    (void)packet_filter(filter_table(), {"-A", "INPUT", "-p", "tcp", "-d", network.wan_address, "--dport",
                                         std::to_string(Get_Web_Access_Port()), "-j", "DROP"});
}

void add_ping_rule(const Network &network) {
    if (FW_Is_ICMP_Request() == 0) {
        (void)packet_filter(filter_table(), {"-F", ping_chain});
        return;
    }
    (void)fresh_chain(filter_table(), ping_chain);
    (void)packet_filter(filter_table(), {"-A", ping_chain, "-i", network.wan_device, "-p", "ICMP",
                                         "--icmp-type", "echo-request", "-j", "DROP"});
    (void)packet_filter(filter_table(), {"-A", "INPUT", "-p", "icmp", "-j", ping_chain});
}

int flush_postrouting(const Network &network) {
    if (!packet_filter(nat_table(), {"-F", "POSTROUTING"}))
        return -1;
    if (network.nat &&
        !packet_filter(nat_table(), {"-A", "POSTROUTING", "-o", network.wan_device, "-j", "MASQUERADE"}))
        return -1;
    return 0;
}

} // namespace

namespace ostra::fw {

namespace {

thread_local bool batching = false;
thread_local bool batch_refreshes = false;

} // namespace

RefreshBatch::RefreshBatch() : outermost_{!batching} { batching = true; }

RefreshBatch::~RefreshBatch() {
    if (!outermost_)
        return;
    batching = false;
    if (std::exchange(batch_refreshes, false))
        refresh(nullptr);
}

void refresh(const FW_TRIGGER *trigger) {
    if (batching) {
        batch_refreshes = true;
        return;
    }
    const LockFile lock{refresh_lock};
    const Network network = gather_network();
    (void)packet_filter(filter_table(), {"-F"});
    (void)flush_postrouting(network);
    (void)packet_filter(nat_table(), {"-F", "PREROUTING"});
    set_web_access(network, true);
    if (network.nat) {
        start_rule(true);
        start_filter(true);
        start_vserver(network);
        start_special_application(network, trigger);
        start_mapping(network);
        start_vdmz(network);
        start_string_filter(true);
        add_web_access_rule(network, WEB_ACCESS_WAN);
        add_ping_rule(network);
    } else {
        start_rule(false);
        start_filter(false);
        add_web_access_rule(network, WEB_ACCESS_WAN);
        add_ping_rule(network);
        start_string_filter(false);
    }
    start_routing_table();
}

} // namespace ostra::fw

int FW_Is_NAT_Enable() { return query(nat_enabled); }
int FW_Is_ICMP_Request() { return query(ping_answered); }
int FW_Is_DMZ_Enable() { return query(dmz_enabled); }

int FW_Set_NAT(int on) { return switch_and_begin(nat_enabled, on); }
int FW_Set_DMZ(int on) { return switch_and_begin(dmz_enabled, on); }
int FW_Set_ICMP_Request(int on) { return ping_answered.set(on != 0) ? 0 : -1; }

int FW_Begin_NAT(const FW_TRIGGER *trigger) {
    (void)fw_update_conf();
    return FW_Is_NAT_Enable() == 0 ? FW_Start_NAT(trigger) : FW_Stop_NAT();
}

int FW_Start_NAT(const FW_TRIGGER *trigger) {
    const int forwarding = FW_Enable_NAT(1);
    (void)FW_Refresh_NAT(trigger);
    return forwarding < 0 ? -1 : 0;
}

int FW_Stop_NAT() {
    const int forwarding = FW_Enable_NAT(0);
    (void)FW_Refresh_NAT(nullptr);
    return forwarding < 0 ? -1 : 0;
}

int FW_Restart_NAT() {
    const int stopped = FW_Stop_NAT();
    const int started = FW_Start_NAT(nullptr);
    return stopped == -1 || started == -1 ? -1 : 0;
}

int FW_Enable_NAT(int on) {
    // Forwarding stays on without NAT too: the FORWARD chain filters it then.
    if (!write_file(ip_forward, "1\n"))
        return -1;
    if (on) {
        (void)fw_flush_normal_table();
        (void)fw_flush_postrouting();
    } else {
        (void)packet_filter(nat_table(), {"-F"});
    }
    return 0;
}

int FW_Refresh_NAT(const FW_TRIGGER *trigger) {
    refresh(trigger);
    return 0;
}

int fw_flush_normal_table() { return packet_filter(filter_table(), {"-F"}) ? 0 : -1; }
int fw_flush_postrouting() { return flush_postrouting(gather_network()); }

int fw_set_web_access(int accept) {
    set_web_access(gather_network(), accept != 0);
    return 0;
}

int FW_Add_Web_Access_Rule(int selector) {
    add_web_access_rule(gather_network(), selector);
    return 0;
}

int FW_Add_ICMP_Rule() {
    add_ping_rule(gather_network());
    return 0;
}

namespace {

/// Deletes every stored record of a kind through its own delete, then begins NAT anew when asked to.
template <typename Record>
void reset_kind(Record *(*read)(), void (*release)(Record *), int (*remove)(const Record *), int again) {
    Record *list = read();
    if (!list)
        return;
    {
        const RefreshBatch batch;
        for (const Record *record = list; record; record = record->next)
            (void)remove(record);
    }
    release(list);
    if (again)
        (void)FW_Begin_NAT(nullptr);
}

FW_SPECIAL_APPLICATION *stored_special_applications() { return FW_Get_Special_Application(0); }

} // namespace

void FW_Reset_Router(int again) {
    reset_kind(FW_Get_Routing_Table, FW_Free_Routing_Table, FW_Del_Routing_Table, again);
}
void FW_Reset_Vserver(int again) { reset_kind(FW_Get_Vserver, FW_Free_Vserver, FW_Del_Vserver, again); }
void FW_Reset_Mapping(int again) { reset_kind(FW_Get_Mapping, FW_Free_Mapping, FW_Del_Mapping, again); }
void FW_Reset_Special_Application(int again) {
    reset_kind(stored_special_applications, FW_Free_Special_Application, FW_Del_Special_Application, again);
}
void FW_Reset_Filter(int again) { reset_kind(FW_Get_Filter, FW_Free_Filter, FW_Del_Filter, again); }
void FW_Reset_Rule(int again) { reset_kind(FW_Get_Rule, FW_Free_Rule, FW_Del_Rule, again); }

int FW_Reset_Vdmz(int again) {
    FW_VDMZ *stored = FW_Get_Vdmz();
    if (!stored)
        return 0;
    FW_VDMZ cleared = *stored;
    FW_Free_Vdmz(stored);
    copy_text(cleared.host, "0.0.0.0");
    cleared.log = 0;
    cleared.reserved = 0;
    cleared.next = nullptr;
    (void)FW_Modify_Vdmz(&cleared);
    int result = FW_Set_DMZ(0);
    if (again)
        result = FW_Begin_NAT(nullptr);
    return result;
}

int FW_Reset() {
    if (NIC_Is_Support_Router() == 0)
        return 0;
    const RefreshBatch batch;
    FW_Reset_Router(0);
    FW_Reset_Vserver(0);
    FW_Reset_Mapping(0);
    FW_Reset_Special_Application(0);
    FW_Reset_Filter(0);
    FW_Reset_Rule(0);
    (void)FW_Reset_Vdmz(0);
    return FW_Begin_NAT(nullptr);
}
