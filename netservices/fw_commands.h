#pragma once

#include "support/command.h"

#include <ostra/netservices/firewall.h>
#include <string>
#include <vector>

// The packet filter's commands, and what they are built from.

namespace ostra::fw {

using Words = std::vector<std::string>;

/// The interfaces and the NAT state, read once for a whole refresh.
struct Network {
    std::string wan_device;
    std::string wan_address;
    std::string lan_device;
    std::string lan_address;
    std::string lan_netmask;
    /// The LAN device, or the bridge when the WLAN card takes part.
    std::string lan_out_device;
    bool nat = false;
};
Network gather_network();

/// The table words and chain of the kinds that follow the NAT state.
Words table_of(bool nat);
inline const Words &nat_table() {
    static const Words words{"-t", "nat"};
    return words;
}
inline const Words &filter_table() {
    static const Words words;
    return words;
}

/// Runs the packet filter with these words, output and errors discarded; true for exit status 0.
bool packet_filter(const Words &table, const Words &words);
Outcome packet_filter_outcome(const Words &table, const Words &words);
/// Creates a chain, else empties the one that exists; true when it was created.
bool fresh_chain(const Words &table, const std::string &chain);
/// Appends the log rule of a kind to a chain.
bool log_rule(const Words &table, const std::string &chain, const char *prefix);
/// Runs a program of the unit with these arguments, output and errors discarded.
Outcome run_program(const char *program, const Words &words);

// The apply operations, given what a refresh read once.
int run_vdmz(const Network &network, const FW_VDMZ *rec);
int run_vserver(const Network &network, const FW_VSERVER *rec, int mode, int entry, int index);
int run_rule(const FW_RULE *rec, int mode, int position, int index, bool nat);
int run_filter(const FW_FILTER *rec, int mode, int position, int index, bool nat);
int run_special_application(const Network &network, const FW_SPECIAL_APPLICATION *rec, int index,
                            const FW_TRIGGER *trigger);
int run_mapping(const Network &network, const FW_MAPPING *rec, int mode, int index);
void take_down_aliases(const Network &network, int count);

void start_vdmz(const Network &network);
void start_vserver(const Network &network);
void start_rule(bool nat);
void start_filter(bool nat);
void start_routing_table();
void start_special_application(const Network &network, const FW_TRIGGER *trigger);
void start_mapping(const Network &network);
void start_string_filter(bool nat);

/// Whether a rule can be applied now; its name lookups included.
bool rule_usable(const FW_RULE &rule);
/// The number of PREROUTING hooks of a rule: one for each of TCP and UDP that it names.
int hooks_of(const FW_RULE &rule);

/// Runs the whole refresh with the interfaces read once; within a batch, once when the batch ends.
void refresh(const FW_TRIGGER *trigger);

/// Gathers the refreshes of many changes into one at its end, as their end state is that of the last one.
class RefreshBatch {
public:
    RefreshBatch();
    ~RefreshBatch();
    RefreshBatch(const RefreshBatch &) = delete;
    RefreshBatch &operator=(const RefreshBatch &) = delete;

private:
    bool outermost_;
};

} // namespace ostra::fw
