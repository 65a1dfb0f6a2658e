#include <ostra/system/capabilities.h>

#include "core/record.h"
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

// The keys of the tool's device records, which stand in its answer rather than in a file, and the fields
// that they fill. Both kinds of record begin alike, so that one table serves them up to there.
constexpr Key device_key{"", "", hardware_tool};

template <typename Record>
constexpr Field<Record> shared_fields[] = {
    Field<Record>::template text<&Record::vendor_device_id>(device_key.named("vendor_device_id").as_text()),
    Field<Record>::template text<&Record::vendor_name>(device_key.named("vendor_name").as_text()),
    Field<Record>::template text<&Record::device_name>(device_key.named("device_name").as_text()),
    Field<Record>::template text<&Record::device_type>(device_key.named("device_type").as_text()),
    Field<Record>::template whole<&Record::pci_slot>(device_key.named("pci_slot").as_text()),
    Field<Record>::template text<&Record::function_type>(device_key.named("function_type").as_text()),
    Field<Record>::template text<&Record::pf_id>(device_key.named("pf_id").as_text()),
    Field<Record>::template text<&Record::pci_domain_num>(device_key.named("pci_domain_num").as_text()),
    Field<Record>::template text<&Record::pci_bus_num>(device_key.named("pci_bus_num").as_text()),
    Field<Record>::template text<&Record::pci_device_num>(device_key.named("pci_device_num").as_text()),
    Field<Record>::template text<&Record::pci_func_num>(device_key.named("pci_func_num").as_text()),
    Field<Record>::template text<&Record::resource_assign>(device_key.named("resource_assign").as_text()),
};

constexpr Field<SRIOV_DEV_INFO> sriov_fields[] = {
    Field<SRIOV_DEV_INFO>::text<&SRIOV_DEV_INFO::resource_use>(device_key.named("resource_use").as_text()),
};

constexpr Field<PT_DEV_INFO> pass_through_fields[] = {
    Field<PT_DEV_INFO>::text<&PT_DEV_INFO::resource_use>(device_key.named("resource_use").as_text()),
    Field<PT_DEV_INFO>::text<&PT_DEV_INFO::nic_name>(device_key.named("nic_name").as_text()),
    {&PT_DEV_INFO::primary_vga, device_key.named("primary_vga").as_number(0)},
    {&PT_DEV_INFO::iommu_group, device_key.named("iommu_group").as_number(0)},
    Field<PT_DEV_INFO>::whole<&PT_DEV_INFO::class_id>(device_key.named("class_id").as_text(), 16),
};

constexpr Fields<SRIOV_DEV_INFO> own_fields(const SRIOV_DEV_INFO *) { return Fields{sriov_fields}; }
constexpr Fields<PT_DEV_INFO> own_fields(const PT_DEV_INFO *) { return Fields{pass_through_fields}; }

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

/// Fills the field of the first key that the line begins with; false when it begins with none.
template <typename Record>
bool fill_from(Record &record, Fields<Record> fields, std::string_view line) {
    for (const Field<Record> &field : fields.fields())
        if (const auto value = value_of(line, field.name().view())) {
            field.parse_into(record, *value);
            return true;
        }
    return false;
}

template <typename Record>
void fill_from(Record &record, std::string_view line) {
    if (!fill_from(record, Fields<Record>{shared_fields<Record>}, line))
        fill_from(record, own_fields(&record), line);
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
