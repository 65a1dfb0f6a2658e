#include <ostra/system/gpu.h>

#include "core/setting.h"
#include "support/c_api.h"
#include "support/file.h"
#include "system/tool_output.h"

#include <algorithm>
#include <fmt/core.h>
#include <ostra/platform/hardware.h>
#include <ostra/platform/packages.h>
#include <ostra/platform/util.h>

using namespace ostra;

static_assert(sizeof(GPU_INFO) == 208);
static_assert(sizeof(GPU_DRIVER_STATUS) == 120);
static_assert(sizeof(GPU_LIVE_STATUS) == 7 * sizeof(int));
static_assert(sizeof(VRAM_USAGE) == 16);

namespace {

constexpr char gpu_tool[] = "/sbin/gpuhal_app";
constexpr char vram_tool[] = "/sbin/vram_config";
constexpr char vram_usage_tool[] = "/usr/local/sbin/amdgpu_vram_inf";
constexpr char vm_tool[] = "/sbin/zvs";
constexpr char codec_package[] = "Trensil";
constexpr int vram_when_unsaid = 512;
constexpr int out_of_memory = -10;

constexpr Switch codec_enabled{"Trensil", "Enable", Default::off, OnWhen::boolean, "/etc/config/zpkg.conf"};
constexpr Number transcode_switch{"FUNC", "Transcode", 1, "/var/.application.conf"};

// The tool knows the cards by their ids in lower-case hexadecimal.
std::string card(int id) { return fmt::format("{:x}", static_cast<unsigned>(id)); }

/// The tool's answer; nothing when the unit lacks the tool or it cannot be run.
template <typename... Arguments>
std::optional<std::string> ask_gpu_tool(const Arguments &...arguments) {
    if (!Is_File_Exist(gpu_tool))
        return std::nullopt;
    return tool_output(Command{gpu_tool, arguments...});
}

template <typename... Arguments>
std::optional<int> gpu_tool_number(const Arguments &...arguments) {
    const auto output = ask_gpu_tool(arguments...);
    return output ? scan_int(first_line(*output)) : std::nullopt;
}

template <typename... Arguments>
bool gpu_tool_says_yes(const Arguments &...arguments) {
    return gpu_tool_number(arguments...).value_or(0) > 0;
}

template <typename... Arguments>
int gpu_tool_succeeds(const Arguments &...arguments) {
    if (!Is_File_Exist(gpu_tool))
        return -1;
    return Command{gpu_tool, arguments...}.run().exit_status() == 0 ? 0 : -1;
}

int kind_of(std::string_view text) {
    constexpr std::string_view kinds[] = {"internal", "external", "FPGA", "VPU"};
    const auto found = std::ranges::find(kinds, text);
    return found == std::end(kinds) ? GPU_KIND_OTHER : static_cast<int>(found - std::begin(kinds)) + 1;
}

// "id:vendor:name:kind:flags", split from the right since only the id may hold a ":".
std::optional<GPU_INFO> parse_card(std::string_view line) {
    std::string_view fields[4];
    for (std::string_view &field : fields) {
        const size_t colon = line.rfind(':');
        if (colon == line.npos)
            return std::nullopt;
        field = line.substr(colon + 1);
        line = line.substr(0, colon);
    }
    const auto &[flags, kind, name, vendor] = fields;
    GPU_INFO info{.id = static_cast<int>(leading_integer(line, 16)),
                  .internal = kind == "internal",
                  .flags = leading_int(flags),
                  .kind = kind_of(kind)};
    copy_text(info.vendor, vendor);
    copy_text(info.name, name);
    return info;
}

std::optional<std::vector<GPU_INFO>> cards() {
    const auto output = ask_gpu_tool("-l");
    if (!output)
        return std::nullopt;
    std::vector<GPU_INFO> found;
    for (const std::string_view line : split_lines(*output))
        if (const auto info = parse_card(line))
            found.push_back(*info);
    return found;
}

bool any_card(bool (*wanted)(const GPU_INFO &)) {
    const auto found = cards();
    return found && std::ranges::any_of(*found, wanted);
}

bool is_discrete(const GPU_INFO &info) { return info.internal == 0; }
bool is_usable_discrete(const GPU_INFO &info) { return is_discrete(info) && (info.flags & GPU_FLAG_USABLE); }

// The fields of the driver status, in the order of the tool's comma-separated pieces.
struct DriverField {
    std::string_view key;
    void (*fill)(GPU_DRIVER_STATUS &, std::string_view);
};

constexpr DriverField driver_fields[] = {
    {"active_status=", [](GPU_DRIVER_STATUS &s, std::string_view v) { s.active_status = leading_int(v); }},
    {"real_status=", [](GPU_DRIVER_STATUS &s, std::string_view v) { s.real_status = leading_int(v); }},
    {"driverzpkg=", [](GPU_DRIVER_STATUS &s, std::string_view v) { copy_text(s.driver_zpkg, v); }},
    {"driver_installed=",
     [](GPU_DRIVER_STATUS &s, std::string_view v) { s.driver_installed = leading_int(v); }},
    {"in_used=", [](GPU_DRIVER_STATUS &s, std::string_view v) { copy_text(s.in_use, v); }},
    {"transcode=", [](GPU_DRIVER_STATUS &s, std::string_view v) { s.transcode = leading_int(v); }},
    {"display=", [](GPU_DRIVER_STATUS &s, std::string_view v) { s.display = leading_int(v); }},
    {"pcie_slot=", [](GPU_DRIVER_STATUS &s, std::string_view v) { s.pcie_slot = leading_int(v); }},
};

void parse_driver_status(std::string_view line, GPU_DRIVER_STATUS &status) {
    const auto pieces = split(line, ',');
    for (size_t i = 0; i < std::min(pieces.size(), std::size(driver_fields)); ++i)
        if (const size_t at = pieces[i].find(driver_fields[i].key); at != pieces[i].npos)
            driver_fields[i].fill(status, pieces[i].substr(at + driver_fields[i].key.size()));
}

// "first/second", of which each number is stored only when it is there.
void parse_pair(std::string_view value, int &first, int &second) {
    const auto halves = cut(value, "/");
    if (const auto number = scan_int(halves ? halves->before : value))
        first = *number;
    if (const auto number = halves ? scan_int(halves->after) : std::nullopt)
        second = *number;
}

void parse_live_status(std::string_view line, GPU_LIVE_STATUS &status) {
    const auto pair = cut(line, "=");
    if (!pair)
        return;
    const auto number = [&](int &field) {
        if (const auto value = scan_int(pair->after))
            field = *value;
    };
    if (pair->before == "temperature")
        number(status.temperature);
    else if (pair->before == "usage")
        number(status.usage);
    else if (pair->before == "fan")
        number(status.fan);
    else if (pair->before == "memory")
        parse_pair(pair->after, status.memory_first, status.memory_second);
    else if (pair->before == "power")
        parse_pair(pair->after, status.power_first, status.power_second);
}

bool can_transcode(const GPU_INFO &info) {
    GPU_DRIVER_STATUS status{};
    if (!(info.flags & GPU_FLAG_USABLE) || Get_GPU_Driver_Status(info.id, &status) != 0)
        return false;
    return (status.real_status & 2) && status.transcode == 1 &&
           (info.internal || status.driver_installed == 1);
}

int count_transcode_gpus(const std::vector<GPU_INFO> &found) {
    return static_cast<int>(std::ranges::count_if(found, can_transcode));
}

int codec_installed() { return Is_ZPKG_Installed(codec_package) ? 1 : 0; }

/// The tool's "support=N".
std::optional<int> support_level() {
    const auto output = ask_gpu_tool("-x", 0, 3);
    const std::string_view line = output ? first_line(*output) : "";
    constexpr std::string_view key = "support=";
    return line.starts_with(key) ? scan_int(line.substr(key.size())) : std::nullopt;
}

bool support_level_is(std::initializer_list<int> levels) {
    const auto level = support_level();
    return level && std::ranges::find(levels, *level) != levels.end();
}

// "vramsize   = 1024": a key, blanks, "=" and the number.
std::optional<int64_t> vram_number(std::string_view line, std::string_view key) {
    if (!line.starts_with(key))
        return std::nullopt;
    const std::string_view rest = trim_left(line.substr(key.size()));
    if (!rest.starts_with('='))
        return std::nullopt;
    return leading_integer(rest.substr(1));
}

} // namespace

int Get_GPU_List(GPU_INFO **list, int *count) {
    if (!list || !count)
        return -1;
    const auto found = cards();
    if (!found)
        return -1;
    const int handed = hand_over(*found, list);
    if (handed < 0)
        return out_of_memory;
    *count = handed;
    return 0;
}

int Get_GPU_Support(int *level) {
    const auto found = level ? support_level() : std::nullopt;
    if (!found)
        return -1;
    *level = *found;
    return 0;
}

int Is_GPU_Support() { return support_level_is({1, 2, 3}); }
int Is_dGPU_Support() { return support_level_is({2, 3}); }
int Is_dGPU_Fully_Support_HVX() { return support_level_is({2}); }

int Is_Accelerator_Card_Support() { return gpu_tool_says_yes("-x", 0, 2); }
int Is_GPU_Need_Iommu_Workground(int id) { return gpu_tool_says_yes("-x", card(id), 1); }
int Is_Change_GPU_Mode_Reboot(int id, int mode) { return gpu_tool_says_yes("-c", card(id), mode); }

int Kick_GPU_Iommu_State(int id, int state) {
    const auto output = ask_gpu_tool("-k", card(id), state);
    if (!output)
        return -1;
    return scan_int(first_line(*output)).value_or(0) < 0 ? -1 : 0;
}

int Get_GPU_Driver_Status(int id, GPU_DRIVER_STATUS *status) {
    const auto output = status ? ask_gpu_tool("-s", card(id)) : std::nullopt;
    if (!output || output->empty())
        return -1;
    parse_driver_status(first_line(*output), *status);
    return 0;
}

int Get_GPU_Status(int id, GPU_LIVE_STATUS *status) {
    const auto output = status ? ask_gpu_tool("-L", card(id)) : std::nullopt;
    if (!output)
        return -1;
    for (const std::string_view line : split_lines(*output))
        parse_live_status(line, *status);
    return 0;
}

int Set_GPU_Driver_Mode(int id, int mode, int a, int b) {
    switch (mode) {
    case 0:
        return gpu_tool_succeeds("-r", card(id));
    case 1:
        return gpu_tool_succeeds("-d", card(id));
    case 2:
        return gpu_tool_succeeds("-e", card(id), 2, a, b);
    case 4:
    case 8:
        return gpu_tool_succeeds("-e", card(id), mode, 0, 0);
    default:
        return -1;
    }
}

int Reset_GPU_Driver_Mode(int id) { return gpu_tool_succeeds("-r", card(id)); }

int Is_dGPU_Insert() { return any_card(is_discrete); }
int Is_HVX_Usable_dGPU_Insert() { return any_card(is_usable_discrete); }

int HWTS_Support() {
    const bool hdmi = HAL_MB_Is_HDMI_Support();
    if (!hdmi && !Is_dGPU_Support())
        return -1;
    const std::vector<GPU_INFO> found = cards().value_or(std::vector<GPU_INFO>{});
    if (!std::ranges::any_of(found, is_usable_discrete))
        return hdmi ? codec_installed() : -1;
    return count_transcode_gpus(found) > 0 ? codec_installed() : 0;
}

int Is_HWTS_Enabled() { return HWTS_Support() == 1 && codec_enabled.get(); }
int HDVELK_Support() { return Is_dGPU_Support() ? 1 : HAL_MB_Is_HDMI_Support(); }
int Transcode_Support() { return transcode_switch.get(); }

int Is_Vram_Support() { return exists(vram_tool); }

int Get_Vram_Size(int *megabytes) {
    const auto output = megabytes ? tool_output(Command{vram_tool, "--readvramconfig"}) : std::nullopt;
    if (!output)
        return -1;
    if (output->empty()) {
        *megabytes = vram_when_unsaid;
        return 0;
    }
    const auto size = scan_int(first_line(*output));
    if (!size)
        return -1;
    *megabytes = *size;
    return 0;
}

int Set_Vram_Size(int megabytes) {
    if (megabytes < 0)
        return -1;
    return Command{vram_tool, "--writevramconfig", megabytes}.run().exit_status() == 0 ? 0 : -1;
}

int Get_Vram_Usage(VRAM_USAGE *usage) {
    const auto output = usage ? tool_output(Command{vram_usage_tool}) : std::nullopt;
    if (!output)
        return -1;
    *usage = {};
    for (const std::string_view line : split_lines(*output)) {
        if (const auto size = vram_number(line, "vramsize"))
            usage->size = *size;
        if (const auto used = vram_number(line, "vramusage"))
            usage->usage = *used;
    }
    return 0;
}

int Is_VMs_Running() {
    if (!exists(vm_tool))
        return 0;
    const auto listed = tool_output(Command{vm_tool, "list", "vms"});
    return listed && contains(*listed, "running");
}
