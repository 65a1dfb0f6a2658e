#include <ostra/network/net_links.h>

#include "network/nic.h"
#include "support/c_api.h"
#include "support/text.h"

#include <algorithm>
#include <fmt/core.h>

using namespace ostra;
using namespace ostra::net;

namespace {

constexpr char global[] = "global";
constexpr Text link_count{global, "Logical Link Number", "", netlinks_conf};
constexpr Text port_count{global, "Physical Interface Number", "", netlinks_conf};
constexpr Text links_in_use{global, "Selected Default Gateway", "", netlinks_conf};
constexpr Text switch_speed{global, "Switch Speed", "", netlinks_conf};
constexpr Text bonding_type{global, "Bonding Type", "", netlinks_conf};
constexpr Switch always_bonding{global, "Always Bonding", Default::off, OnWhen::is_true, netlinks_conf};

constexpr size_t list_length = 255;
constexpr size_t entry_length = 31;
constexpr size_t name_length = 31;
constexpr int speed_size = 80;
/// More ports than any unit has: a damaged file must not make us allocate without end.
constexpr int most_ports = 4096;

std::string section_of(int n) { return fmt::format("link{}", n); }

// Keys of a link's section, "link<n>".
constexpr Text link_port_count = Key{"", "Physical Interface Number", netlinks_conf}.as_text();
constexpr Text link_name = Key{"", "Name", netlinks_conf}.as_text();
/// The ports of a link, to be used `named("Interface<n>")`.
constexpr Text link_port = Key{"", "Interface", netlinks_conf}.as_text();

/// The numbers of the links in use, in the order listed.
std::vector<int> listed_links() {
    const std::string list = links_in_use.get().substr(0, list_length);
    if (list.empty())
        return {};
    const auto entries = contains(list, ",") ? split(list, ',') : std::vector<std::string_view>{list};
    std::vector<int> numbers;
    for (std::string_view entry : entries) {
        entry = entry.substr(0, entry_length);
        if (entry.starts_with(' '))
            entry.remove_prefix(1);
        numbers.push_back(entry.size() > 4 ? leading_int(entry.substr(4)) : 0);
    }
    return numbers;
}

int port_number(std::string_view dev) {
    const size_t at = dev.find("eth");
    return leading_int(at == dev.npos ? dev : dev.substr(at + 3));
}

std::vector<int> assigned_ports(int n) {
    const int count = NLK_Get_Link_Nic_Cnt(n);
    if (count < 1 || count > most_ports)
        return {};
    const std::string section = section_of(n);
    std::vector<int> ports;
    for (int i = 1; i <= count; ++i)
        ports.push_back(port_number(link_port.in(section).named(fmt::format("Interface{}", i)).get()));
    return ports;
}

int *malloced_copy(const std::vector<int> &numbers, size_t count) {
    int *array = allocate<int>(std::max<size_t>(count, 1));
    if (array)
        std::copy_n(numbers.begin(), std::min(count, numbers.size()), array);
    return array;
}

} // namespace

int NLK_Get_Link_Cnt() { return leading_int(link_count.get()); }
int NLK_Get_Nic_Cnt() { return leading_int(port_count.get()); }

int NLK_Get_Link_Nic_Cnt(int n) { return leading_int(link_port_count.in(section_of(n)).get()); }

int NLK_Get_Link_Name(const char *section, char *name) {
    if (!section || !name)
        return -1;
    const auto stored = link_name.in(section).find();
    if (!stored)
        return -1;
    copy_text(name, name_length + 1, *stored);
    return 0;
}

int *NLK_Get_Link_Assigned_NIC(int n) {
    const auto ports = assigned_ports(n);
    return ports.empty() ? nullptr : malloced_copy(ports, ports.size());
}

int NLK_Get_Available_NIC_cnt() {
    const int ports = NLK_Get_Nic_Cnt();
    if (ports == 0)
        return 0;
    if (NLK_Get_Link_Cnt() == 0)
        return ports;
    int used = 0;
    for (const int link : listed_links())
        used += NLK_Get_Link_Nic_Cnt(link);
    return ports - used;
}

int *NLK_Get_Available_NIC() {
    const int count = std::clamp(NLK_Get_Available_NIC_cnt(), 0, most_ports);
    std::vector<int> used;
    for (const int link : listed_links())
        std::ranges::copy(assigned_ports(link), std::back_inserter(used));
    std::vector<int> free;
    for (int port = 0; port < std::min(NLK_Get_Nic_Cnt(), most_ports); ++port)
        if (std::ranges::find(used, port) == used.end())
            free.push_back(port);
    return malloced_copy(free, static_cast<size_t>(count));
}

int NLK_Get_Link_Num(const char *name) {
    if (!name)
        return -1;
    for (const int link : listed_links())
        if (link_name.in(section_of(link)).get().substr(0, name_length) == name)
            return link;
    return -1;
}

int NIC_Get_New_Link_Num() {
    const auto links = listed_links();
    int number = 1;
    while (std::ranges::find(links, number) != links.end())
        ++number;
    return number;
}

int NIC_Get_Default_Link(char *list) {
    if (!list)
        return -1;
    copy_text(list, list_length + 1, links_in_use.get());
    return 0;
}

int NIC_Set_Default_Link(const char *list) { return links_in_use.set(list) ? 0 : -1; }

int NIC_Get_Switch_Speed(char *speed) {
    if (!speed)
        return -1;
    copy_text(speed, speed_size, switch_speed.get());
    return 0;
}

int NIC_Set_Switch_Speed(const char *speed) { return switch_speed.set(speed) ? 0 : -1; }

int NIC_Get_Bonding_Type_NetLinks() { return bonding_code(bonding_type.get()); }

int NIC_Set_Bonding_Type_NetLinks(int code) {
    return bonding_type.set(std::string{bonding_text(code)}) ? 0 : -1;
}

int NIC_Is_Bonding_Support_Netlinks() { return always_bonding.get(); }

int NIC_Get_Info_From_NetLinks(NIC_INFO *info, int n) {
    if (!info)
        return -1;
    read_addressing(*info, netlinks_conf, section_of(n));
    info->bonding_type = NIC_Get_Bonding_Type_NetLinks();
    return 0;
}

int NIC_Set_Info_To_NetLinks(NIC_INFO *info, int n) {
    // A text without its NUL refuses the record before anything is written.
    if (!info || !can_store_addressing(*info))
        return -1;
    NIC_INFO stored{};
    NIC_Get_Info_From_NetLinks(&stored, n);
    const bool changed = addressing_changed(stored, *info);
    IniFile loaded = IniFile::for_writing(netlinks_conf);
    const bool written =
        loaded && write_addressing(loaded, *info, section_of(n), Addressing::link_usage) && loaded.save();
    return written ? changed : -1;
}
