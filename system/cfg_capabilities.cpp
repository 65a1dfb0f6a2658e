#include <ostra/system/capabilities.h>

#include "support/c_api.h"
#include "support/file.h"
#include "system/tool_output.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fmt/core.h>
#include <ostra/system/identity.h>
#include <span>

using namespace ostra;

static_assert(sizeof(SRIOV_DEV_INFO) == 1640);
static_assert(sizeof(PT_DEV_INFO) == 1904);
static_assert(offsetof(SRIOV_DEV_INFO, pci_slot) == 1048);
static_assert(offsetof(PT_DEV_INFO, nic_name) == 1634);
static_assert(sizeof(SRIOV_SLOT_ENTRY) == 8);
static_assert(sizeof(ENV_CFG) == 88);

// Both kinds of device record begin alike, so that one table of keys serves them up to here.
static_assert(offsetof(SRIOV_DEV_INFO, pci_slot) == offsetof(PT_DEV_INFO, pci_slot));
static_assert(offsetof(SRIOV_DEV_INFO, resource_use) == offsetof(PT_DEV_INFO, resource_use));

const ENV_CFG env_cfg[8] = {
    {"E7400  @ 2.80GHz", 23, 5}, {"E5300  @ 2.60GHz", 21, 5}, {"E4600  @ 2.40GHz", 10, 5},
    {"420  @ 1.60GHz", 12, 5},   {"430  @ 1.80GHz", 11, 5},   {"@ 2.00GHz", 11, 5},
    {"N270   @ 1.60GH", 7, 6},   {"Nothing", 0, 0},
};

namespace {

constexpr char hardware_tool[] = "/sbin/hal_app";
constexpr char storage_tool[] = "/sbin/storage_util";
constexpr std::string_view global_header = "[Global]";
constexpr std::string_view slot_prefix = "sriov_pci_slot_";

template <typename... Arguments>
std::string hardware_tool_says(const Arguments &...arguments) {
    return tool_first_line(Command{hardware_tool, arguments...});
}

/// The tool's whole answer; nothing when the unit lacks the tool or it cannot be run.
template <typename... Arguments>
std::optional<std::string> hardware_tool_lists(const Arguments &...arguments) {
    if (!exists(hardware_tool))
        return std::nullopt;
    return tool_output(Command{hardware_tool, arguments...});
}

enum class Format { text, count, number, hexadecimal };

// A key of the tool's device records, and the field of a record that it fills.
struct DeviceKey {
    std::string_view key;
    size_t offset;
    size_t size;
    Format format = Format::text;
};

#define FIELD(record, field) offsetof(record, field), sizeof(record::field)

constexpr DeviceKey shared_keys[] = {
    {"vendor_device_id", FIELD(SRIOV_DEV_INFO, vendor_device_id)},
    {"vendor_name", FIELD(SRIOV_DEV_INFO, vendor_name)},
    {"device_name", FIELD(SRIOV_DEV_INFO, device_name)},
    {"device_type", FIELD(SRIOV_DEV_INFO, device_type)},
    {"pci_slot", FIELD(SRIOV_DEV_INFO, pci_slot), Format::count},
    {"function_type", FIELD(SRIOV_DEV_INFO, function_type)},
    {"pf_id", FIELD(SRIOV_DEV_INFO, pf_id)},
    {"pci_domain_num", FIELD(SRIOV_DEV_INFO, pci_domain_num)},
    {"pci_bus_num", FIELD(SRIOV_DEV_INFO, pci_bus_num)},
    {"pci_device_num", FIELD(SRIOV_DEV_INFO, pci_device_num)},
    {"pci_func_num", FIELD(SRIOV_DEV_INFO, pci_func_num)},
    {"resource_assign", FIELD(SRIOV_DEV_INFO, resource_assign)},
};

constexpr DeviceKey sriov_keys[] = {
    {"resource_use", FIELD(SRIOV_DEV_INFO, resource_use)},
};

constexpr DeviceKey pass_through_keys[] = {
    {"resource_use", FIELD(PT_DEV_INFO, resource_use)},
    {"nic_name", FIELD(PT_DEV_INFO, nic_name)},
    {"primary_vga", FIELD(PT_DEV_INFO, primary_vga), Format::number},
    {"iommu_group", FIELD(PT_DEV_INFO, iommu_group), Format::number},
    {"class_id", FIELD(PT_DEV_INFO, class_id), Format::hexadecimal},
};

#undef FIELD

constexpr std::span<const DeviceKey> own_keys(const SRIOV_DEV_INFO *) { return sriov_keys; }
constexpr std::span<const DeviceKey> own_keys(const PT_DEV_INFO *) { return pass_through_keys; }

template <typename Number>
void put_number(char *field, Number number) {
    std::memcpy(field, &number, sizeof number);
}

void fill(char *record, const DeviceKey &key, std::string_view value) {
    char *field = record + key.offset;
    switch (key.format) {
    case Format::text:
        copy_text(field, static_cast<long>(key.size), value);
        break;
    case Format::count:
        put_number(field, uint64_t{std::strtoull(std::string{value}.c_str(), nullptr, 10)});
        break;
    case Format::number:
        put_number(field, leading_int(value));
        break;
    case Format::hexadecimal:
        put_number(field, static_cast<int>(leading_integer(value, 16)));
        break;
    }
}

// "key = value"; the value is what follows the blank after "=".
std::optional<std::string_view> value_of(std::string_view line, std::string_view key) {
    if (!line.starts_with(key))
        return std::nullopt;
    std::string_view rest = trim_left(line.substr(key.size()), blanks);
    if (!rest.starts_with('='))
        return std::nullopt;
    rest.remove_prefix(1);
    return rest.starts_with(' ') ? rest.substr(1) : rest;
}

template <typename Record>
bool fill_from(Record &record, std::span<const DeviceKey> keys, std::string_view line) {
    for (const DeviceKey &key : keys)
        if (const auto value = value_of(line, key.key)) {
            fill(reinterpret_cast<char *>(&record), key, *value);
            return true;
        }
    return false;
}

template <typename Record>
void fill_from(Record &record, std::string_view line) {
    if (!fill_from(record, shared_keys, line))
        fill_from(record, own_keys(&record), line);
}

std::optional<std::string_view> header_name(std::string_view line) {
    if (line.size() < 2 || !line.starts_with('[') || !line.ends_with(']'))
        return std::nullopt;
    return line.substr(1, line.size() - 2);
}

// Records open at a header and count once an empty line closes them.
template <typename Record>
std::vector<Record> parse_devices(std::string_view output) {
    std::vector<Record> devices;
    std::optional<Record> open;
    for (const std::string_view line : split_lines(output)) {
        if (line == global_header)
            continue;
        if (const auto name = header_name(line)) {
            copy_text(open.emplace().obj_index, *name);
        } else if (open && line.empty()) {
            devices.push_back(*open);
            open.reset();
        } else if (open) {
            fill_from(*open, line);
        }
    }
    return devices;
}

template <typename Record, typename... Arguments>
int list_devices(Record **list, int *count, const Arguments &...arguments) {
    const auto output = list && count ? hardware_tool_lists(arguments...) : std::nullopt;
    if (!output)
        return -1;
    const int handed = hand_over(parse_devices<Record>(*output), list);
    if (handed < 0)
        return -1;
    *count = handed;
    return 0;
}

std::optional<SRIOV_SLOT_ENTRY> slot_entry(std::string_view line) {
    const auto pair =
        line.starts_with(slot_prefix) ? cut(line.substr(slot_prefix.size()), "=") : std::nullopt;
    const auto slot = pair ? scan_int(pair->before) : std::nullopt;
    const auto value = pair ? scan_int(pair->after) : std::nullopt;
    if (!slot || !value)
        return std::nullopt;
    return SRIOV_SLOT_ENTRY{*slot, *value};
}

// The "[Global]" section, up to its first empty line; nothing when there is none.
std::optional<std::vector<SRIOV_SLOT_ENTRY>> parse_global(std::string_view output) {
    const auto lines = split_lines(output);
    auto line = std::ranges::find(lines, global_header);
    if (line == lines.end())
        return std::nullopt;
    std::vector<SRIOV_SLOT_ENTRY> entries;
    for (++line; line != lines.end() && !line->empty(); ++line)
        if (const auto entry = slot_entry(*line))
            entries.push_back(*entry);
    return entries;
}

std::optional<int> number_in(const std::string &path) {
    const auto line = read_first_line(path);
    return line ? scan_int(*line) : std::nullopt;
}

} // namespace

int Is_APEX_Dedicated_Model() {
    return contains(hardware_tool_says("--se_sys_get_nickname", "enc_sys_id=root"), "APEX");
}

int Is_Intel_QAT_Support() { return scan_int(hardware_tool_says("--check_qat_support")).value_or(0) != 0; }
int Is_SRIOV_Support() { return scan_int(hardware_tool_says("--check_sriov_support")).value_or(0) != 0; }

int Is_PowerBtn_ByPass_Support() {
    return contains_ignoring_case(hardware_tool_says("--check_powerbtn_bypass_support"), "yes");
}

int Get_PowerBtn_ByPass() { return scan_int(hardware_tool_says("--get_powerbtn_bypass")) == 1; }

int Set_PowerBtn_ByPass(int on) {
    return Command{hardware_tool, "--set_powerbtn_bypass", fmt::format("value={}", on == 1 ? 1 : 0)}
        .run()
        .exit_status();
}

int Is_SSD_Cache_Upgrading() {
    return scan_int(tool_first_line(Command{storage_tool, "--ssdcache_get_convert_status"})) == 2;
}

int Get_SRIOV_Dev_List(SRIOV_DEV_INFO **list, int *count) {
    return list_devices(list, count, "--sriov_get_info", "obj_index=-1");
}

int Get_Support_PT_Dev_List(PT_DEV_INFO **list, int *count) {
    return list_devices(list, count, "--pt_dev_get_info", "obj_index=-1,member_id=-1");
}

int Get_SRIOV_Global_Info(SRIOV_GLOBAL_INFO **info) {
    const auto output = info ? hardware_tool_lists("--sriov_get_info", "obj_index=-1") : std::nullopt;
    if (!output)
        return -1;
    const auto entries = parse_global(*output);
    if (!entries) {
        *info = nullptr;
        return 0;
    }
    Malloced<SRIOV_GLOBAL_INFO> global{allocate<SRIOV_GLOBAL_INFO>()};
    if (!global || (global->count = hand_over(*entries, &global->entries)) < 0)
        return -1;
    *info = global.release();
    return 0;
}

void Free_SRIOV_Global_Info(SRIOV_GLOBAL_INFO *info) {
    if (info)
        std::free(info->entries);
    std::free(info);
}

int Get_SRIOV_Dev_Info(int index, SRIOV_DEV_INFO *info) {
    const auto output =
        info ? hardware_tool_lists("--sriov_get_info", fmt::format("obj_index={}", index)) : std::nullopt;
    if (!output)
        return -1;
    for (const std::string_view line : split_lines(*output)) {
        if (const auto name = header_name(line))
            copy_text(info->obj_index, *name);
        else
            fill_from(*info, line);
    }
    return 0;
}

int Get_CPU_Online_Count(int *online, int *present) {
    constexpr int most_processors = 8192;
    const auto listed = read_first_line("/sys/devices/system/cpu/present");
    if (!online || !listed)
        return -1;
    int last = 0;
    if (*listed != "0") {
        const auto number = listed->starts_with("0-") ? scan_int(listed->substr(2)) : std::nullopt;
        if (!number || *number < 0 || *number > most_processors)
            return -1;
        last = *number;
    }
    int counted = 1;
    for (int cpu = 1; cpu <= last; ++cpu) {
        const auto state = number_in(fmt::format("/sys/devices/system/cpu/cpu{}/online", cpu));
        if (!state)
            return -1;
        counted += *state != 0;
    }
    *online = counted;
    store(present, last + 1);
    return 0;
}

int grep_cpuinfo() {
    for (int row = 0; row < static_cast<int>(std::size(env_cfg)); ++row)
        if (Command{"/bin/grep", env_cfg[row].model, "/proc/cpuinfo"}.run().exit_status() == 0)
            return row;
    return -1;
}

int Get_Sys_Descreased_Temp() {
    const int row = grep_cpuinfo();
    return row < 0 ? 0 : env_cfg[row].system_offset;
}

int Get_CPU_Descreased_Temp() {
    const int row = grep_cpuinfo();
    return (row < 0 ? 0 : env_cfg[row].cpu_offset) + Get_CPU_Variant_By_Model();
}
