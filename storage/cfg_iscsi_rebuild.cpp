#include <ostra/platform/cluster.h>
#include <ostra/platform/volumes.h>
#include <ostra/storage/iscsi_lun_files.h>
#include <ostra/storage/iscsi_luns.h>
#include <ostra/storage/iscsi_names.h>
#include <ostra/storage/iscsi_portal.h>
#include <ostra/storage/iscsi_rebuild.h>
#include <ostra/storage/iscsi_store.h>

#include "storage/log.h"
#include "storage/lun_files.h"
#include "storage/names.h"
#include "storage/store.h"
#include "storage/store_keys.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <fmt/core.h>
#include <span>
#include <sys/stat.h>

using namespace ostra;
using namespace ostra::iscsi;

namespace {

constexpr int volume_list_size = 3076;
constexpr int logical_volume_type = 3;
constexpr int thin_type = 3;
constexpr char shares[] = "/share/";
constexpr size_t most_sets = 256;
constexpr double thick_share = 0.99;
constexpr char zlbs[] = "/sys/kernel/config/target/core/{}_0/stor_lun{}/zlbs";
constexpr char init_script[] = "/etc/init.d/iscsitrgt.sh";
constexpr uint64_t mib = uint64_t{1} << 20;

/// An iSCSI logical volume as the platform describes it.
struct LogicalVolume {
    int volume;
    std::string path, name;
    uint64_t size; ///< MiB
    bool thin;
    int pool;
};

std::vector<int> volumes() {
    std::vector<int> list(volume_list_size);
    const int count = Volume_Enumerate(list.data(), volume_list_size, 0, 0);
    list.resize(static_cast<size_t>(std::clamp(count, 0, volume_list_size)));
    return list;
}

std::string base_name_of(int volume) {
    char path[512] = "";
    return Volume_Get_Base_Name(volume, path, sizeof path) == 0 ? path : "";
}

bool is_iscsi_volume(int volume) {
    int type = 0;
    return Volume_Get_Type(volume, &type) == 0 && type == logical_volume_type;
}

std::optional<LogicalVolume> logical_volume_of(int volume) {
    const int id = Volume_Get_LV_ID(volume);
    char name[512] = "";
    unsigned long long sectors = 0;
    if (id < 0 || LV_Get_Name(id, name, sizeof name) != 0 || LV_Get_Size(id, &sectors) != 0)
        return std::nullopt;
    int type = 0, pool = 0;
    (void)LV_Get_Type(id, &type);
    (void)LV_Get_Pool_Id(id, &pool);
    return LogicalVolume{volume, base_name_of(volume), name, sectors * 512 / mib, type == thin_type, pool};
}

std::string size_text(uint64_t capacity) {
    return fmt::format("{:f}", static_cast<long double>(capacity) / 1024);
}

/// The sector size that the running target gives a storage LUN; the one before when it cannot be read.
int sector_size(const char *backstore, int lun, int previous) {
    const std::string path = fmt::format(zlbs, backstore, lun);
    if (!exists(path))
        return previous;
    const std::string text{trim(read_file(path).value_or(""))};
    if (text.empty() || !is_digit(text.front())) {
        iscsi_lib_log(log_error, "%s: Get nothing from zlbs, fscanf() return %d\n", "Restore_iSCSI_Cfg", -1);
        return previous;
    }
    return static_cast<int>(leading_integer(text));
}

/// The index that the next LUN record will get.
int next_lun_index() {
    const StoreHold hold{StoreHold::write};
    const Bitmap luns{keys::portal, keys::lun_bitmap};
    const auto index = luns.acquire();
    if (index)
        (void)luns.reset(*index);
    return index.value_or(-1);
}

/// Gives a rebuilt LUN its exact size, status and a new serial; a thick one releases the claim that its
/// creation made, since nothing is allocated.
void complete(int index, const std::string &name, uint64_t capacity, bool thin, const std::string &meta) {
    const std::string section = lun_section(index);
    (void)set_number(keys::lun_capacity.in(section), static_cast<int64_t>(capacity));
    if (!thin)
        (void)CFG_Update_Instant_Alloc_Size_In_MB(index, meta.c_str(), 0, capacity);
    (void)CFG_Set_LUN_Status_By_Index(index, ISCSI_LUN_STATUS_READY);
    if (const auto serial = new_unit_serial())
        (void)CFG_Set_LUN_Serial_Num_By_Name(name.c_str(), serial->c_str());
}

int add_volume_lun(const LogicalVolume &lv, const std::string &name, int sector) {
    std::string path = lv.path;
    const size_t vg = lv.name.find("vg");
    const std::string group = vg == std::string::npos ? "" : lv.name.substr(vg);
    const int index =
        CFG_Add_LUN_Info(name.c_str(), path.data(), size_text(lv.size).c_str(), lv.thin, lv.thin ? 80 : -1,
                         nullptr, nullptr, 0, ISCSI_LUN_VOLUME, group.c_str(), sector);
    if (index >= 0)
        complete(index, name, lv.size, lv.thin, lv.path);
    return index;
}

/// A set of image files of one LUN, all with the same path up to their last ".".
struct ImageSet {
    std::string name, folder, first_file, base;
    int count = 0;
    uint64_t size = 0, allocated = 0;
};

/// The name of a set: what lies between the first and the last "-" of its file name.
std::optional<std::string> set_name_of(std::string_view file) {
    const size_t first = file.find('-'), last = file.rfind('-');
    if (first == std::string_view::npos || first == last)
        return std::nullopt;
    return std::string{file.substr(first + 1, last - first - 1)};
}

std::optional<std::vector<ImageSet>> image_sets() {
    const auto entries = list_folder(shares);
    if (!entries)
        return std::nullopt;
    std::vector<ImageSet> sets;
    // Links are passed over, folders and files alike: a volume that a link reaches as well would otherwise
    // come back as a second LUN on the same image files.
    for (const std::string &entry : *entries) {
        const std::string folder = fmt::format("{}{}{}/", shares, entry, image_folder);
        if (const auto info = link_info(std::string{shares} + entry); !info || !S_ISDIR(info->st_mode))
            continue;
        for (const std::string &file : list_folder(folder).value_or(std::vector<std::string>{})) {
            const std::string path = folder + file;
            struct stat status {};
            const auto name = set_name_of(file);
            if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || !name)
                continue;
            const std::string base = path.substr(0, path.rfind('.'));
            auto set = std::ranges::find(sets, base, &ImageSet::base);
            if (set == sets.end()) {
                if (sets.size() >= most_sets)
                    continue;
                // A second set of a name already taken keeps its stamp, so that the two stay apart.
                const bool taken = std::ranges::find(sets, *name, &ImageSet::name) != sets.end();
                const std::string set_name = taken ? file.substr(0, file.rfind('.')) : *name;
                set = sets.insert(sets.end(), ImageSet{set_name, folder, path, base});
            }
            ++set->count;
            set->size += static_cast<uint64_t>(status.st_size) / mib;
            set->allocated += static_cast<uint64_t>(status.st_blocks) / 2048;
        }
    }
    return sets;
}

void add_image_lun(const ImageSet &set, int &sector) {
    const bool thin = static_cast<double>(set.allocated) <= thick_share * static_cast<double>(set.size);
    sector = sector_size("iblock", next_lun_index(), sector);
    std::string folder = set.folder;
    const int index = CFG_Add_LUN_Info(set.name.c_str(), folder.data(), size_text(set.size).c_str(), thin,
                                       thin ? 80 : -1, nullptr, nullptr, 0, ISCSI_LUN_FILE, nullptr, sector);
    if (index < 0)
        return;
    const std::string meta = fmt::format("{}:{:03d}", set.base, set.count);
    (void)iscsi::set(keys::lun_meta_path.in(lun_section(index)), meta);
    if (!thin)
        (void)keys::lun_progress.in(lun_section(index)).write("100.00%");
    complete(index, set.name, set.size, thin, meta);
}

void restart_target() {
    if (HA_Is_Enabled())
        (void)HA_Restart_ISCSI_By_Pacemaker();
    else
        (void)Command{init_script, "restart"}.run();
}

} // namespace

int Restore_iSCSI_Cfg() {
    iscsi_lib_log(log_info, "%s got called!\n", __func__);
    int result = 0;
    {
        const StoreHold hold{StoreHold::write};
        (void)delete_store();
        (void)CFG_New_Config(0);
        (void)target_iqn_prefix();
        int k = 0, sector = 0;
        for (const int volume : volumes()) {
            const auto lv = is_iscsi_volume(volume) ? logical_volume_of(volume) : std::nullopt;
            if (!lv)
                continue;
            sector = sector_size("fileio", k, sector);
            if (add_volume_lun(*lv, fmt::format("Lun_{}", k), sector) >= 0)
                ++k;
        }
        if (const auto sets = image_sets()) {
            for (const ImageSet &set : *sets)
                add_image_lun(set, sector);
        } else {
            iscsi_lib_log(log_error, "%s: Failed to open %s.\n", __func__, shares);
            result = -1;
        }
        (void)set_bool(keys::service_enable, true);
    }
    restart_target();
    return result;
}

int Recover_Dangling_iSCSI_LUN() {
    CFG_PORTAL_INFO portal{};
    (void)CFG_Get_Portal_Info(&portal);
    int recovered = 0, sector = 0;
    for (const int volume : volumes()) {
        if (!is_iscsi_volume(volume))
            continue;
        const std::string path = base_name_of(volume);
        const bool used =
            std::ranges::any_of(std::span{portal.luns, static_cast<size_t>(portal.lun_count)},
                                [&](int lun) { return find(keys::lun_path.in(lun_section(lun))) == path; });
        const auto lv = used ? std::nullopt : logical_volume_of(volume);
        if (!lv)
            continue;
        const int index = next_lun_index();
        sector = sector_size("fileio", index, sector);
        if (add_volume_lun(*lv, fmt::format("Lun_{}_Recover_From_Pool_{}", index, lv->pool), sector) >= 0)
            ++recovered;
    }
    if (recovered > 0)
        restart_target();
    return 0;
}
